// Every reply reader of the cloud requests, given the fuzzer's bytes as a 200 reply. A reply
// that cannot be read must end in MalformedReplyError or an error result, nothing else.
#include <memory>
#include <vector>

#include "core/services/groq_direct.h"
#include "core/services/service_json.h"
#include "core/services/service_settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillory;
    const std::string body(fuzz::as_text(data, size));
    ServiceSettings settings;
    settings.groq_api_url = "https://groq.invalid";
    settings.gemini_api_url = "https://gemini.invalid";
    const auto http = std::make_shared<fuzz::CannedHttpClient>(std::vector<std::string>{body});
    const GroqDirect groq(settings, http);
    const std::vector<std::uint8_t> wav(44, 0);
    const auto each = [](auto&& call) {
        try {
            static_cast<void>(call());
        } catch (const MalformedReplyError&) {
        }
    };
    each([&] { return groq.transcribe_with_groq(wav, "k"); });
    each([&] { return groq.cleanup_with_groq("some text", "k", "general"); });
    each([&] { return groq.translate_with_groq("some text", "German", "k"); });
    each([&] { return groq.respond_with_groq("some text", "", "", "k"); });
    each([&] { return groq.ai_action_with_groq("some text", "shorter", "k"); });
    each([&] { return groq.web_search_with_google("query", "k"); });
    return 0;
}
