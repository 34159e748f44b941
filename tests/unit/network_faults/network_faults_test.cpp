// Every cloud request against loopback servers that fail the way networks do: a refused
// connection, a reset half-way through the reply, a server that never answers, one that
// drips its reply, a reply that is not JSON, a 50 MB reply, and TLS with a certificate
// nobody vouches for. Each run must end in exactly one outcome the user sees, within its
// time-out, and a transcript that exists is always pasted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/services/curl_http_client.h"
#include "core/services/groq_direct.h"
#include "core/services/service_json.h"
#include "core/services/text_to_speech.h"
#include "support/faulty_http_server.h"
#include "support/https_test_server.h"
#include "unit/pipeline/pipeline_fixture.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

constexpr auto TIME_OUT = 2s;
// Beyond the time-out: curl's own bookkeeping and a loaded machine, never a second time-out.
constexpr auto SLACK = 4s;

enum class Fault { refused, reset, never_answers, slow_drip, malformed_json, huge_reply, unknown_certificate };

struct FaultCase {
    std::string name;
    Fault fault;
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

const std::vector<FaultCase> EVERY_FAULT{
    {"Refused", Fault::refused},          {"ResetMidReply", Fault::reset},
    {"NeverAnswers", Fault::never_answers}, {"SlowDrip", Fault::slow_drip},
    {"MalformedJson", Fault::malformed_json}, {"FiftyMegabytes", Fault::huge_reply},
    {"UnknownCertificate", Fault::unknown_certificate}};

// Faults a single path of an otherwise working server can have (refusal and TLS concern
// the whole address).
const std::vector<FaultCase> PATH_FAULTS(EVERY_FAULT.begin() + 1, EVERY_FAULT.begin() + 6);

FaultyRoute route_for(Fault fault) {
    switch (fault) {
        case Fault::reset: return {Misbehaviour::reset_mid_reply, 200, ""};
        case Fault::never_answers: return {Misbehaviour::never_answer, 200, ""};
        case Fault::slow_drip: return {Misbehaviour::slow_drip, 200, ""};
        case Fault::malformed_json: return {Misbehaviour::answer, 200, R"({"text": "unfinished)"};
        case Fault::huge_reply: return {Misbehaviour::huge_reply, 200, ""};
        default: return {};
    }
}

// The servers one case needs, and the address the client is given.
class FaultyService {
public:
    // `working` answers every path that is not `faulty_path`.
    FaultyService(Fault fault, const std::string& faulty_path, std::vector<std::pair<std::string, FaultyRoute>> working) {
        switch (fault) {
            case Fault::refused:
                _refusing = std::make_unique<RefusingPort>();
                _url = _refusing->base_url();
                break;
            case Fault::unknown_certificate:
                // Signed by an authority made for this run, which the client does not trust.
                _certificates = std::make_unique<TestCertificates>();
                _tls = std::make_unique<HttpsTestServer>(*_certificates);
                _tls->start();
                _url = _tls->base_url();
                break;
            default:
                _faulty = std::make_unique<FaultyHttpServer>();
                for (const auto& [path, route] : working) _faulty->route(path, route);
                _faulty->route(faulty_path, route_for(fault));
                _url = _faulty->base_url();
        }
    }
    const std::string& url() const { return _url; }

private:
    std::unique_ptr<RefusingPort> _refusing;
    std::unique_ptr<TestCertificates> _certificates;
    std::unique_ptr<HttpsTestServer> _tls;
    std::unique_ptr<FaultyHttpServer> _faulty;
    std::string _url;
};

// Measures one call against its time-out.
template <typename Work>
std::chrono::steady_clock::duration timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::steady_clock::now() - start;
}

// ---- dictation: transcription, cleanup, translation ----

class DictationUnderFault : public PipelineTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void use(const FaultyService& service) {
        service_settings.groq_api_url = service.url();
        service_settings.groq_timeout = TIME_OUT;
    }
};

class TranscriptionUnderFault : public DictationUnderFault {};

TEST_P(TranscriptionUnderFault, EndsInOneErrorAndNoPaste) {
    const FaultyService service(GetParam().fault, TRANSCRIPTION_PATH, {});
    use(service);
    const auto took = timed([&] { run(); });
    EXPECT_TRUE(deliveries().empty());
    const auto notes = notifier->all();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].subtitle, "Error");
    EXPECT_LT(took, TIME_OUT + SLACK);
}

INSTANTIATE_TEST_SUITE_P(Faults, TranscriptionUnderFault, ::testing::ValuesIn(EVERY_FAULT),
                         [](const auto& param_info) { return param_info.param.name; });

const FaultyRoute WORKING_TRANSCRIPTION{Misbehaviour::answer, 200, transcription_reply("we meet at noon")};

class CleanupUnderFault : public DictationUnderFault {};

TEST_P(CleanupUnderFault, PastesTheTranscriptWithOneNotification) {
    const FaultyService service(GetParam().fault, CHAT_PATH, {{TRANSCRIPTION_PATH, WORKING_TRANSCRIPTION}});
    use(service);
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    const auto took = timed([&] { run(); });
    const auto posted = deliveries();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "we meet at noon");
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Transcribed", "we meet at noon"}}));
    EXPECT_LT(took, TIME_OUT + SLACK);
}

INSTANTIATE_TEST_SUITE_P(Faults, CleanupUnderFault, ::testing::ValuesIn(PATH_FAULTS),
                         [](const auto& param_info) { return param_info.param.name; });

class TranslationUnderFault : public DictationUnderFault {};

TEST_P(TranslationUnderFault, PastesTheOriginalWithOneNotification) {
    const FaultyService service(GetParam().fault, CHAT_PATH, {{TRANSCRIPTION_PATH, WORKING_TRANSCRIPTION}});
    use(service);
    change_settings([](SettingsSnapshot& s) {
        s.cleanup_enabled = false;
        s.target_language = "German";
    });
    const auto took = timed([&] { run(); });
    const auto posted = deliveries();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "we meet at noon");
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Translated to German", "we meet at noon"}}));
    EXPECT_LT(took, TIME_OUT + SLACK);
}

INSTANTIATE_TEST_SUITE_P(Faults, TranslationUnderFault, ::testing::ValuesIn(PATH_FAULTS),
                         [](const auto& param_info) { return param_info.param.name; });

// ---- web search and speech ----

class SearchUnderFault : public ::testing::TestWithParam<FaultCase> {};

// The search answers with an error result or raises one of the two failures its caller
// turns into the user's one notification; never anything else, never a result.
TEST_P(SearchUnderFault, EndsInOneFailure) {
    const FaultyService service(GetParam().fault, "/v1beta/", {});
    ServiceSettings settings;
    settings.gemini_api_url = service.url();
    settings.search_timeout = TIME_OUT;
    const GroqDirect groq(settings, std::make_shared<CurlHttpClient>());
    int failures = 0;
    const auto took = timed([&] {
        try {
            const ServiceResult result = groq.web_search_with_google("weather in Oslo", "AIza_test");
            EXPECT_FALSE(result.result.has_value());
            failures += result.error.has_value() ? 1 : 0;
        } catch (const TransportError&) {
            ++failures;
        } catch (const MalformedReplyError&) {
            ++failures;
        }
    });
    EXPECT_EQ(failures, 1);
    EXPECT_LT(took, TIME_OUT + SLACK);
}

INSTANTIATE_TEST_SUITE_P(Faults, SearchUnderFault, ::testing::ValuesIn(EVERY_FAULT),
                         [](const auto& param_info) { return param_info.param.name; });

class SpeechUnderFault : public ::testing::TestWithParam<FaultCase> {};

// Speech never fails towards its caller: one "[TTS]" line after the first, and no audio.
TEST_P(SpeechUnderFault, LogsOneFailureLineAndStaysSilent) {
    const FaultyService service(GetParam().fault, "/v1/text:synthesize", {});
    ServiceSettings settings;
    settings.tts_api_url = service.url();
    settings.tts_timeout = TIME_OUT;
    std::mutex mutex;
    std::vector<std::string> lines;
    TextToSpeech::Options options;
    options.log = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    options.play_and_wait = [](const std::filesystem::path&) { return true; };
    const TextToSpeech speech(settings, std::make_shared<CurlHttpClient>(), std::move(options));
    std::optional<std::vector<std::uint8_t>> audio;
    const auto took = timed([&] { audio = speech.synthesize_speech("Hello", "AIza_test"); });
    EXPECT_FALSE(audio.has_value());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[TTS] Synthesizing 5 chars...");
    EXPECT_THAT(lines[1], StartsWith("[TTS] "));
    EXPECT_LT(took, TIME_OUT + SLACK);
}

INSTANTIATE_TEST_SUITE_P(Faults, SpeechUnderFault, ::testing::ValuesIn(EVERY_FAULT),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillory::test
