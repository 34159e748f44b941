#include "core/util/text.h"

#include <utf8proc.h>

#include <array>

namespace quillory::text {
namespace {

// One step through UTF-8 text: the code point at `offset` and its length in bytes. An invalid
// sequence yields its first byte alone (code point -1), so the caller can keep it as it is.
struct Step {
    utf8proc_int32_t code_point;
    std::size_t length;
};

Step step_at(std::string_view utf8, std::size_t offset) {
    utf8proc_int32_t code_point = -1;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data() + offset);
    const auto remaining = static_cast<utf8proc_ssize_t>(utf8.size() - offset);
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &code_point);
    if (length <= 0) return {-1, 1};
    return {code_point, static_cast<std::size_t>(length)};
}

// Byte offset just past the first `max_chars` code points.
std::size_t offset_after(std::string_view utf8, std::size_t max_chars) {
    std::size_t offset = 0;
    for (std::size_t count = 0; count < max_chars && offset < utf8.size(); ++count) {
        offset += step_at(utf8, offset).length;
    }
    return offset;
}

// The Unicode White_Space property (PropList.txt).
bool is_white_space(utf8proc_int32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::size_t code_point_count(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < utf8.size(); offset += step_at(utf8, offset).length) {
        ++count;
    }
    return count;
}

std::string cut(std::string_view utf8, std::size_t max_chars) {
    return std::string(utf8.substr(0, offset_after(utf8, max_chars)));
}

std::string preview(std::string_view utf8, std::size_t max_chars) {
    const std::size_t end = offset_after(utf8, max_chars);
    if (end >= utf8.size()) return std::string(utf8);
    return std::string(utf8.substr(0, end)) + "...";
}

std::string to_lower(std::string_view utf8) {
    std::string lowered;
    lowered.reserve(utf8.size());
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        const Step step = step_at(utf8, offset);
        if (step.code_point < 0) {
            lowered.push_back(utf8[offset]);
        } else {
            std::array<utf8proc_uint8_t, 4> encoded{};
            const utf8proc_ssize_t length =
                utf8proc_encode_char(utf8proc_tolower(step.code_point), encoded.data());
            lowered.append(reinterpret_cast<const char*>(encoded.data()),
                           static_cast<std::size_t>(length));
        }
        offset += step.length;
    }
    return lowered;
}

std::string trim(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const Step step = step_at(utf8, begin);
        if (!is_white_space(step.code_point)) break;
        begin += step.length;
    }
    // Walk forwards and remember where the last non-space character ends, since UTF-8 cannot
    // be decoded backwards without re-synchronising anyway.
    std::size_t end = begin;
    for (std::size_t offset = begin; offset < utf8.size();) {
        const Step step = step_at(utf8, offset);
        offset += step.length;
        if (!is_white_space(step.code_point)) end = offset;
    }
    return std::string(utf8.substr(begin, end - begin));
}

}  // namespace quillory::text
