// Release → text for dictations of several lengths, over a loopback TLS stand-in for the
// transcription service that sits behind a delaying proxy (a round trip on every exchange,
// uploads read at a fixed rate) and answers after a time proportional to the audio length.
// The clips are real speech (espeak-ng, a 0.7 s breath between sentences), the requests the
// app's own. It prints, per clip length, the median time from release to the cleaned text,
// the bytes the client sent after the release, the TLS handshakes after the release and the
// parts sent while the key was held.
//
//   bench_release_to_text <before|whole|after> <runs> <seconds>...
//
// "after" is the app as it is: one connection cache for the session, the connection readied
// at key press, FLAC, and a long dictation sent in parts while the key is held (cut where
// the real detector hears a pause, as the recorder cuts it). The parts go before the clock
// starts, one after the other; each is taken to start at its cut (plus the worker's poll)
// in the recording's own time, so a part still on its way at the release adds what is left
// of it to the wait. "whole" is the same without parts; "before" replays the earlier
// behaviour with the same request code: a new connection for every request, nothing
// readied, WAV.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.h"
#include "core/app/dictation_parts.h"
#include "core/app/upload_format.h"
#include "core/audio/flac_codec.h"
#include "core/audio/part_cutter.h"
#include "core/audio/silero_vad.h"
#include "core/services/transcription_prompt.h"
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

constexpr double BREATH_SECONDS = 0.7;

// Real speech, repeated to `seconds`, a breath between one time and the next.
std::vector<float> speech_of(double seconds, const std::vector<float>& speech) {
    const auto count = static_cast<std::size_t>(seconds * 16000);
    std::vector<float> spoken = speech;
    spoken.insert(spoken.end(), static_cast<std::size_t>(BREATH_SECONDS * 16000), 0.0f);
    std::vector<float> clip;
    clip.reserve(count);
    while (clip.size() < count) clip.insert(clip.end(), spoken.begin(), spoken.begin() + static_cast<std::ptrdiff_t>(std::min(spoken.size(), count - clip.size())));
    return clip;
}

// Where the recorder cuts `clip` while the key is held: the real detector on every frame.
std::vector<std::size_t> cuts_of(const std::vector<float>& clip) {
    SileroVAD vad(QUILLORY_TEST_MODEL_PATH);
    PartCutter cutter = PartCutter::at_rate(16000);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at + 512 <= clip.size(); at += 512) {
        const bool speech = vad.is_speech(std::span<const float>(clip.data() + at, 512));
        if (const auto cut = cutter.observe(speech, 512, static_cast<std::int64_t>(at + 512)))
            cuts.push_back(static_cast<std::size_t>(*cut));
    }
    return cuts;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: bench_release_to_text <before|whole|after> <runs> <seconds>...\n";
        return 2;
    }
    const std::string mode = argv[1];
    const bool in_parts = mode == "after";
    const bool after = mode != "before";  // the current client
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

    std::printf("| mode | clip | release to text (median of %d) | bytes sent after release | TLS handshakes after release | parts before release |\n", runs);
    std::printf("|---|---|---|---|---|---|\n");
    const double poll = std::chrono::duration<double>(PART_POLL_INTERVAL).count();
    for (int i = 3; i < argc; ++i) {
        const double seconds = std::atof(argv[i]);
        const std::vector<float> clip = speech_of(seconds, speech);
        const std::vector<std::size_t> cuts = in_parts ? cuts_of(clip) : std::vector<std::size_t>{};
        std::vector<double> times;
        std::size_t bytes = 0;
        std::size_t handshakes = 0;
        for (int round = 0; round < runs; ++round) {
            // Key press: the app readies the connection while the user speaks.
            if (after) groq.warm_up();
            // While the key is held: each part once it is cut, one after the other, with the
            // last part's text as its prompt. `free_at` is when the worker is done with the
            // parts so far, in seconds of the recording.
            double free_at = 0;
            std::size_t sent_until = 0;
            std::string previous;
            std::vector<std::string> texts;
            for (const std::size_t cut : cuts) {
                const auto start = Clock::now();
                std::vector<std::uint8_t> part = upload_format.encode(std::span<const float>(clip).subspan(sent_until, cut - sent_until));
                const ServiceResult text = upload_format.transcribe(groq, part, "gsk_bench", transcription_prompt({}, previous));
                if (!text.text) throw std::runtime_error("the stand-in did not answer a part");
                free_at = std::max(free_at, static_cast<double>(cut) / 16000 + poll) + seconds_since(start);
                previous = *text.text;
                texts.push_back(previous);
                sent_until = cut;
            }
            const double part_left_at_release = std::max(0.0, free_at - seconds);

            const std::size_t connections_before = proxy.connections();
            const std::size_t bytes_before = proxy.uploaded_bytes();
            const auto released = Clock::now();
            ServiceResult transcription;
            if (!after) {
                std::vector<std::uint8_t> audio = _audio_to_wav(clip);
                transcription = groq.transcribe_with_groq(audio, "gsk_bench");
            } else {
                // The whole clip is encoded (to be kept) beside the rest's upload, as the app does.
                auto whole = std::async(std::launch::async, [&] { return upload_format.encode(clip); });
                const auto rest = std::span<const float>(clip).subspan(sent_until);
                std::vector<std::uint8_t> audio = upload_format.encode(rest);
                transcription = upload_format.transcribe(groq, audio, "gsk_bench", transcription_prompt({}, previous));
                whole.get();
            }
            texts.push_back(transcription.text.value_or(""));
            const std::string text = join_part_texts(texts);
            const ServiceResult cleaned = groq.cleanup_with_groq(text, "gsk_bench");
            if (!cleaned.text) throw std::runtime_error("the stand-in did not answer");
            times.push_back(1000 * (part_left_at_release + seconds_since(released)));
            bytes = proxy.uploaded_bytes() - bytes_before;
            handshakes = proxy.connections() - connections_before;
        }
        std::printf("| %s | %.0f s | %.0f ms | %zu | %zu | %zu |\n", mode.c_str(), seconds, median(times), bytes, handshakes,
                    cuts.size());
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
