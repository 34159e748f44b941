#include "core/services/curl_url_parts.h"

#include <charconv>
#include <memory>

#include "core/services/curl_library.h"

namespace quillory {
namespace {

struct UrlHandleFree {
    const CurlLibrary* curl;
    void operator()(CURLU* handle) const { curl->url_cleanup(handle); }
};

struct CurlTextFree {
    const CurlLibrary* curl;
    void operator()(char* text) const { curl->free(text); }
};

// The part, or nothing when the address has none (or curl will not say).
std::optional<std::string> part_of(const CurlLibrary& curl, CURLU* handle, CURLUPart part) {
    char* raw = nullptr;
    if (curl.url_get(handle, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    const std::unique_ptr<char, CurlTextFree> text(raw, CurlTextFree{&curl});
    return std::string(text.get());
}

bool is_decimal_octet(std::string_view digits) {
    if (digits.empty() || digits.size() > 3) return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size() && value <= 255;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<UrlParts> curl_url_parts(const std::string& url) {
    const CurlLibrary& curl = curl_library();
    const std::unique_ptr<CURLU, UrlHandleFree> handle(curl.url(), UrlHandleFree{&curl});
    if (!handle || curl.url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = part_of(curl, handle.get(), CURLUPART_SCHEME);
    auto host = part_of(curl, handle.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    UrlParts parts;
    parts.scheme = std::move(*scheme);
    parts.host = std::move(*host);
    parts.has_user_info = part_of(curl, handle.get(), CURLUPART_USER) || part_of(curl, handle.get(), CURLUPART_PASSWORD) ||
                          part_of(curl, handle.get(), CURLUPART_OPTIONS);
    return parts;
}

bool is_loopback_host(std::string_view host) {
    if (equals_ignoring_case(host, "localhost") || host == "[::1]") return true;
    std::string_view rest = host;
    for (int octet = 0; octet < 4; ++octet) {
        const std::size_t dot = rest.find('.');
        const bool last = octet == 3;
        if (last != (dot == std::string_view::npos)) return false;
        const std::string_view digits = last ? rest : rest.substr(0, dot);
        if (!is_decimal_octet(digits) || (octet == 0 && digits != "127")) return false;
        if (!last) rest.remove_prefix(dot + 1);
    }
    return true;
}

}  // namespace quillory
