#pragma once

#include <string>
#include <string_view>
#include <vector>

// YouTube's caption track format: <transcript><text start=".." dur="..">...</text>...</transcript>.
namespace quillory {

struct CaptionSnippet {
    std::string text;
    double start = 0.0;     // seconds
    double duration = 0.0;  // seconds
};

// Every <text> element in document order (an empty or self-closing one gives an empty
// snippet). Each text is unescaped twice, because the track escapes its HTML once more
// inside the XML, and then loses any markup tags.
std::vector<CaptionSnippet> parse_timedtext(std::string_view xml);

// Replaces the XML entities, &nbsp; and numeric references (decimal and hexadecimal; an
// invalid code point becomes U+FFFD). Unknown or unterminated references stay as written.
std::string unescape_entities(std::string_view text);

}  // namespace quillory
