#include "core/settings/settings_texts.h"

namespace quillory::settings_texts {

namespace {

// The hint lines are narrow: the addresses are shown without their scheme.
std::string without_scheme(const std::string& url) {
    const std::string scheme = "https://";
    return url.starts_with(scheme) ? url.substr(scheme.size()) : url;
}

}  // namespace

std::string hint_line(KeyKind kind) {
    if (kind == KeyKind::groq) return "Get free key: " + without_scheme(GROQ_CONSOLE_URL);
    return "For voice responses. Get key: " + without_scheme(GOOGLE_CONSOLE_URL);
}

std::string enter_key_first(KeyKind kind) {
    return kind == KeyKind::groq ? "Enter a Groq API key first" : "Enter a Google API key first";
}

std::string key_is_valid(KeyKind kind) {
    return kind == KeyKind::groq ? "Groq key is valid" : "Google key is valid";
}

std::string rejected(int status) {
    const bool about_the_key = status == 400 || status == 401 || status == 403;
    return (about_the_key ? "Invalid key (HTTP " : "Could not check key (HTTP ") + std::to_string(status) + ")";
}

std::string connection_error(const std::string& description) { return "Connection error: " + description; }

}  // namespace quillory::settings_texts
