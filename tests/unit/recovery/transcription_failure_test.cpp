// Which failed dictations are worth keeping for a retry.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/recovery/transcription_failure.h"
#include "core/services/http_client.h"

namespace quillory::test {
namespace {

struct ReplyCase {
    const char* name;
    ServiceResult reply;
    FailureKind kind;
};

ServiceResult failed(int status, std::string body = R"({"error":{"message":"x"}})") {
    ServiceResult result;
    result.status = status;
    result.error = std::move(body);
    return result;
}

ServiceResult answered(std::optional<std::string> text, std::optional<std::string> error) {
    ServiceResult result;
    result.text = std::move(text);
    result.error = std::move(error);
    return result;
}

class ReplyFailure : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyFailure, IsClassifiedByWhatRetryingCanChange) { EXPECT_EQ(classify_reply(GetParam().reply), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyFailure,
    ::testing::Values(ReplyCase{"ServiceUnavailable", failed(503), FailureKind::retryable},
                      ReplyCase{"InternalError", failed(500), FailureKind::retryable},
                      ReplyCase{"BadGatewayWithEmptyBody", failed(502, ""), FailureKind::retryable},
                      ReplyCase{"RateLimited", failed(429), FailureKind::retryable},
                      ReplyCase{"RequestTimeout", failed(408), FailureKind::retryable},
                      ReplyCase{"KeyRefused", failed(401), FailureKind::fix_key},
                      ReplyCase{"KeyForbidden", failed(403), FailureKind::fix_key},
                      ReplyCase{"BadRequest", failed(400), FailureKind::final},
                      ReplyCase{"TooLarge", failed(413), FailureKind::final},
                      ReplyCase{"OkWithoutText", answered(std::nullopt, std::nullopt), FailureKind::retryable},
                      ReplyCase{"OkWithErrorBesideText", answered("hello", "partial audio"), FailureKind::final},
                      ReplyCase{"OkWithOnlyAnError", answered(std::nullopt, "audio too short"), FailureKind::final}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EscapedFailure, TransportAndGarbledRepliesAreRetryableOthersAreNot) {
    EXPECT_EQ(classify_exception(TransportError("Failed to connect to 127.0.0.1 port 9: Connection refused")),
              FailureKind::retryable);
    EXPECT_EQ(classify_exception(TransportError("Operation timed out after 30001 milliseconds")), FailureKind::retryable);
    EXPECT_EQ(classify_exception(MalformedReplyError("Groq sent a reply that is not JSON")), FailureKind::retryable);
    EXPECT_EQ(classify_exception(std::runtime_error("the encoder failed")), FailureKind::final);
    EXPECT_EQ(classify_exception(std::bad_alloc()), FailureKind::final);
}

TEST(FailureNote, GoesOnALineOfItsOwn) {
    EXPECT_EQ(with_note("503 busy", KEPT_FOR_RETRY_NOTE),
              "503 busy\nYour recording is kept: choose Retry Last Dictation to send it again.");
    EXPECT_EQ(with_note("", FIX_KEY_NOTE), "Check your Groq API key in Settings.");
}

}  // namespace
}  // namespace quillory::test
