#pragma once

#include <optional>
#include <string>

namespace quillory {

// The origin of an http or https address: "<scheme>://<host>[:<port>]" in lower case.
// Nothing for any other scheme, for an address without a host, and for one that carries
// user information ("https://www.youtube.com@elsewhere/"), which reads as one host and
// goes to another.
std::optional<std::string> url_origin(const std::string& url);

}  // namespace quillory
