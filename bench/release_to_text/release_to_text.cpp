// Release → text for dictations of several lengths, over a loopback TLS stand-in for the
// transcription service that sits behind a delaying proxy (a round trip on every exchange,
// uploads read at a fixed rate) and answers after a time proportional to the audio length.
// The clips are real speech (espeak-ng), the requests the app's own. It prints, per clip
// length, the median time from release to the cleaned text, the bytes the client sent after
// the release and the TLS handshakes after the release.
//
//   bench_release_to_text <before|after> <runs> <seconds>...
//
// "after" is the app as it is: one connection cache for the session, the connection readied
// at key press, FLAC. "before" replays the earlier behaviour with the same request code: a
// new connection for every request, nothing readied, WAV.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/upload_format.h"
#include "core/audio/flac_codec.h"
#include "core/audio/wav_encoder.h"
#include "core/services/curl_http_client.h"
#include "core/services/groq_direct.h"
#include "delay_proxy.h"
#include "support/audio_samples.h"
#include "support/https_test_server.h"
#include "support/scratch_dir.h"

namespace quillory::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto ONE_WAY_DELAY = 25ms;                  // 50 ms round trip
constexpr double UPLOAD_BYTES_PER_SECOND = 5e6 / 8;   // 5 Mbit/s
constexpr auto ANSWER_TIME_PER_AUDIO_SECOND = 5ms;    // a service 200 times faster than speech
constexpr auto CHAT_ANSWER_TIME = 100ms;
constexpr const char* TRANSCRIPT = "we will meet at noon on friday to go over the quarterly figures";
constexpr const char* CHAT_REPLY_HEAD = R"({"choices":[{"index":0,"message":{"role":"assistant","content":")";
constexpr const char* CHAT_REPLY_TAIL = R"("}}]})";

// The earlier client: every request on a connection of its own.
class NewConnectionPerRequest final : public HttpClient {
public:
    explicit NewConnectionPerRequest(std::filesystem::path authority) : _authority(std::move(authority)) {}
    HttpResponse get(const std::string& url, const HttpHeaders& headers, const HttpOptions& options) const override {
        return CurlHttpClient(_authority).get(url, headers, options);
    }
    HttpResponse post_json(const std::string& url, const HttpHeaders& headers, const std::string& json_text,
                           const HttpOptions& options) const override {
        return CurlHttpClient(_authority).post_json(url, headers, json_text, options);
    }
    HttpResponse post_multipart(const std::string& url, const HttpHeaders& headers, const std::vector<MultipartPart>& parts,
                                const HttpOptions& options) const override {
        return CurlHttpClient(_authority).post_multipart(url, headers, parts, options);
    }
    HttpResponse download_to_file(const std::string& url, const HttpHeaders& headers, const std::filesystem::path& destination,
                                  const HttpOptions& options) const override {
        return CurlHttpClient(_authority).download_to_file(url, headers, destination, options);
    }

private:
    std::filesystem::path _authority;
};

std::size_t samples_in(const std::string& file) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    if (is_flac(bytes)) return _flac_to_pcm16(bytes).size();
    return file.size() > 44 ? (file.size() - 44) / 2 : 0;
}

// Real speech, repeated to `seconds`.
std::vector<float> speech_of(double seconds, const std::vector<float>& speech) {
    const auto count = static_cast<std::size_t>(seconds * 16000);
    std::vector<float> clip;
    clip.reserve(count);
    while (clip.size() < count) clip.insert(clip.end(), speech.begin(), speech.begin() + static_cast<std::ptrdiff_t>(std::min(speech.size(), count - clip.size())));
    return clip;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: bench_release_to_text <before|after> <runs> <seconds>...\n";
        return 2;
    }
    const bool after = std::string(argv[1]) == "after";
    const int runs = std::max(1, std::atoi(argv[2]));

    test::TestCertificates certificates;
    test::HttpsTestServer server(certificates);
    server.routes().set_keep_alive_timeout(30);
    server.routes().set_keep_alive_max_count(1000);
    server.routes().Post("/openai/v1/audio/transcriptions", [](const httplib::Request& request, httplib::Response& response) {
        const double seconds = static_cast<double>(samples_in(request.get_file_value("file").content)) / 16000.0;
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(seconds * ANSWER_TIME_PER_AUDIO_SECOND.count()));
        response.set_content(std::string(R"({"text":")") + TRANSCRIPT + R"("})", "application/json");
    });
    server.routes().Post("/openai/v1/chat/completions", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(CHAT_ANSWER_TIME);
        response.set_content(std::string(CHAT_REPLY_HEAD) + "We will meet at noon." + CHAT_REPLY_TAIL, "application/json");
    });
    server.start();
    DelayProxy proxy(std::stoi(server.base_url().substr(server.base_url().rfind(':') + 1)), ONE_WAY_DELAY,
                     UPLOAD_BYTES_PER_SECOND);

    ServiceSettings settings;
    settings.groq_api_url = "https://127.0.0.1:" + std::to_string(proxy.port());
    settings.groq_timeout = 60s;
    std::shared_ptr<const HttpClient> http;
    if (after) {
        http = std::make_shared<CurlHttpClient>(certificates.authority_file());
    } else {
        http = std::make_shared<NewConnectionPerRequest>(certificates.authority_file());
    }
    const GroqDirect groq(settings, http);
    const UploadFormat upload_format;

    test::ScratchDir dir;
    const auto speech = test::load_samples_16k(
        test::speak_to_wav("We will meet at noon on Friday to go over the quarterly figures. Please bring the report, "
                           "the open questions from last week and any numbers that changed since the last review.",
                           dir.path()),
        dir.path());

    std::printf("| mode | clip | release to text (median of %d) | bytes sent after release | TLS handshakes after release |\n", runs);
    std::printf("|---|---|---|---|---|\n");
    for (int i = 3; i < argc; ++i) {
        const double seconds = std::atof(argv[i]);
        const std::vector<float> clip = speech_of(seconds, speech);
        std::vector<double> times;
        std::size_t bytes = 0;
        std::size_t handshakes = 0;
        for (int round = 0; round < runs; ++round) {
            // Key press: the app readies the connection while the user speaks.
            if (after) groq.warm_up();
            const std::size_t connections_before = proxy.connections();
            const std::size_t bytes_before = proxy.uploaded_bytes();
            const auto released = Clock::now();
            std::vector<std::uint8_t> audio = after ? upload_format.encode(clip) : _audio_to_wav(clip);
            const ServiceResult transcription =
                after ? upload_format.transcribe(groq, audio, "gsk_bench") : groq.transcribe_with_groq(audio, "gsk_bench");
            const ServiceResult cleaned = groq.cleanup_with_groq(transcription.text.value_or(""), "gsk_bench");
            const auto done = Clock::now();
            if (!cleaned.text) throw std::runtime_error("the stand-in did not answer");
            times.push_back(std::chrono::duration<double, std::milli>(done - released).count());
            bytes = proxy.uploaded_bytes() - bytes_before;
            handshakes = proxy.connections() - connections_before;
        }
        std::printf("| %s | %.0f s | %.0f ms | %zu | %zu |\n", after ? "after" : "before", seconds, median(times), bytes,
                    handshakes);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace quillory::bench

int main(int argc, char** argv) {
    try {
        return quillory::bench::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "bench_release_to_text: " << e.what() << "\n";
        return 1;
    }
}
