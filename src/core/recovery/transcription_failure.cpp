#include "core/recovery/transcription_failure.h"

#include "core/services/http_client.h"

namespace quillory {
namespace {

constexpr int REQUEST_TIMEOUT = 408;
constexpr int TOO_MANY_REQUESTS = 429;
constexpr int UNAUTHORIZED = 401;
constexpr int FORBIDDEN = 403;

FailureKind classify_status(int status) {
    if (status == UNAUTHORIZED || status == FORBIDDEN) return FailureKind::fix_key;
    if (status >= 500 || status == TOO_MANY_REQUESTS || status == REQUEST_TIMEOUT) return FailureKind::retryable;
    // A 200 gets here only with an error beside its text.
    return FailureKind::final;
}

}  // namespace

FailureKind classify_reply(const ServiceResult& reply) {
    if (reply.status) return classify_status(*reply.status);
    if (!reply.text && !(reply.error && !reply.error->empty())) return FailureKind::retryable;
    return FailureKind::final;
}

FailureKind classify_exception(const std::exception& failure) {
    if (dynamic_cast<const TransportError*>(&failure) != nullptr) return FailureKind::retryable;
    if (dynamic_cast<const MalformedReplyError*>(&failure) != nullptr) return FailureKind::retryable;
    return FailureKind::final;
}

std::string with_note(const std::string& message, const std::string& note) {
    return message.empty() ? note : message + "\n" + note;
}

}  // namespace quillory
