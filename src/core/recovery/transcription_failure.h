#pragma once

#include <exception>
#include <string>

#include "core/services/service_result.h"

namespace quillory {

// What a failed dictation run means for the recording it was given.
enum class FailureKind {
    retryable,  // the service was out of reach, busy or garbled: the same clip may work later
    fix_key,    // the key is missing or refused: sending again cannot help until it is fixed
    final,      // the service judged this request: sending it again gives the same answer
};

// A transcription reply that ended the run (no `text`, or an `error` beside it): 5xx, 429
// and 408 are retryable, 401 and 403 name the key, other statuses are final. A 200 without
// text is a garbled reply (retryable); a 200 whose body carries an error is the service's
// verdict (final).
FailureKind classify_reply(const ServiceResult& reply);

// A failure that escaped a step: transport failures (refused, time-out, TLS) and replies
// that cannot be read are retryable; anything else (the encoder, memory) is final.
FailureKind classify_exception(const std::exception& failure);

// The notification line added under the failure's own text.
inline constexpr const char* KEPT_FOR_RETRY_NOTE = "Your recording is kept: choose Retry Last Dictation to send it again.";
inline constexpr const char* FIX_KEY_NOTE = "Check your Groq API key in Settings.";

// `message`, then `note` on a line of its own; only `note` when `message` is empty.
std::string with_note(const std::string& message, const std::string& note);

}  // namespace quillory
