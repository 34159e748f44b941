#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// An address as libcurl itself reads it, so that a check made on it holds for the request
// that follows: "http://127.0.0.1@elsewhere" is a user name and the host "elsewhere" to curl.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // an IPv6 host in brackets ("[::1]"); numeric IPv4 hosts normalised
    bool has_user_info = false;  // a user name, password or login options before the host
};

// Nothing when libcurl cannot parse `url`. Throws TransportError when libcurl cannot be
// loaded.
std::optional<UrlParts> curl_url_parts(const std::string& url);

// Only this machine: "localhost", an IPv4 address in 127.0.0.0/8 written as four decimal
// numbers, or "[::1]". A host name that merely starts with "127." is not one.
bool is_loopback_host(std::string_view host);

}  // namespace quillory
