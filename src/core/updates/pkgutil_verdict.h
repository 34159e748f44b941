#pragma once

#include <string>

namespace quillory {

struct SignatureVerdict {
    bool trusted = false;
    std::string reason;  // why the package is refused; empty when trusted
};

// Reads what `pkgutil --check-signature <package>` printed and how it exited. The package is
// trusted only when the tool exited with 0, its status line says the package was signed by a
// developer certificate Apple issued for distribution, and the first certificate of the
// chain is a "Developer ID Installer" whose Team ID (the last token of that line, in
// parentheses) is exactly `team_id`. A name that merely contains the Team ID does not pass,
// nor does any other kind of certificate.
SignatureVerdict read_pkgutil_verdict(int exit_code, const std::string& output, const std::string& team_id);

// A Team ID as Apple issues it: ten upper-case letters or digits.
bool is_valid_team_id(const std::string& team_id);

}  // namespace quillory
