#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace quillory {

// What every cloud operation returns. Each member is present or absent; a present member
// may hold an empty string, and callers tell the two apart.
struct ServiceResult {
    std::optional<std::string> text;             // transcription and cleanup
    std::optional<std::string> translated_text;  // translation
    std::optional<std::string> result;           // text actions, video summary, web search
    std::optional<std::string> error;            // a failed reply's body, or a fixed message
    std::optional<int> status;                   // the HTTP status of a failed reply
};

// A 200 reply the operation cannot read (not JSON, or without the member it must carry).
// Like a transport failure, it escapes to the calling worker, which shows its description.
class MalformedReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillory
