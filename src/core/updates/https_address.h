#pragma once

#include <string>

namespace quillory {

// True for an absolute https address with a host and nothing that could change how it is
// read on its way to a download or to the desktop's opener: no white space, no control
// characters, no user name or password before the host.
bool is_safe_https_address(const std::string& address);

}  // namespace quillory
