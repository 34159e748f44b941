#include "core/insertion/clipboard_formats.h"

#include <algorithm>
#include <array>

namespace quillory {
namespace {

constexpr std::string_view UTF8_PLAIN = "text/plain;charset=utf-8";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// MIME types and their parameters are case-insensitive: "text/plain;charset=UTF-8" is UTF-8.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool is_clipboard_bookkeeping_format(std::string_view format) {
    static constexpr std::array<std::string_view, 10> BOOKKEEPING{
        "TARGETS", "MULTIPLE",         "TIMESTAMP",        "SAVE_TARGETS",          "DELETE",
        "INCR",    "INSERT_SELECTION", "INSERT_PROPERTY",  "application/x-qt-image", "CLIPBOARD_MANAGER"};
    return std::find(BOOKKEEPING.begin(), BOOKKEEPING.end(), format) != BOOKKEEPING.end();
}

std::vector<std::string> formats_to_save(const std::vector<std::string>& offered) {
    std::vector<std::string> text;
    std::vector<std::string> other;
    std::string image;
    for (const std::string& format : offered) {
        if (is_clipboard_bookkeeping_format(format)) continue;
        if (starts_with(format, "text/")) {
            text.push_back(format);
        } else if (starts_with(format, "image/")) {
            if (image.empty() || format == "image/png") image = format;
        } else {
            other.push_back(format);
        }
    }
    if (!image.empty()) text.push_back(image);
    text.insert(text.end(), other.begin(), other.end());
    return text;
}

bool is_text_format(std::string_view format) {
    return starts_with(format, "text/") || format == "UTF8_STRING" || format == "STRING" || format == "TEXT" ||
           format == "COMPOUND_TEXT";
}

std::optional<std::string> preferred_text_format(const std::vector<std::string>& offered) {
    static constexpr std::array<std::string_view, 5> PREFERENCE{UTF8_PLAIN, "UTF8_STRING", "text/plain", "STRING",
                                                                "TEXT"};
    for (const std::string_view wanted : PREFERENCE) {
        for (const std::string& format : offered) {
            if (equals_ignoring_case(format, wanted)) return format;
        }
    }
    return std::nullopt;
}

const std::vector<std::string>& text_formats_offered() {
    static const std::vector<std::string> FORMATS{std::string(UTF8_PLAIN), "text/plain", "UTF8_STRING", "STRING",
                                                  "TEXT"};
    return FORMATS;
}

}  // namespace quillory
