#include "core/updates/pkgutil_verdict.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

namespace quillory {
namespace {

constexpr std::string_view TRUSTED_STATUS = "signed by a developer certificate issued by Apple for distribution";
constexpr std::string_view STATUS_PREFIX = "Status: ";
constexpr std::string_view CHAIN_HEADER = "Certificate Chain:";
constexpr std::string_view FIRST_ENTRY_PREFIX = "1. ";
constexpr std::string_view INSTALLER_PREFIX = "Developer ID Installer: ";

std::string_view trimmed(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> lines_of(const std::string& output) {
    std::vector<std::string_view> lines;
    std::string_view rest(output);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        lines.push_back(trimmed(rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

SignatureVerdict refused(std::string reason) { return {false, std::move(reason)}; }

// The Team ID of a "Developer ID Installer: <Name> (<TEAMID>)" line: the last
// space-separated token, which must be the parenthesised ID and end the line.
std::string team_id_of(std::string_view certificate) {
    const std::size_t space = certificate.rfind(' ');
    const std::string_view token = space == std::string_view::npos ? certificate : certificate.substr(space + 1);
    if (token.size() < 3 || token.front() != '(' || token.back() != ')') return {};
    return std::string(token.substr(1, token.size() - 2));
}

}  // namespace

bool is_valid_team_id(const std::string& team_id) {
    return team_id.size() == 10 && std::all_of(team_id.begin(), team_id.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

SignatureVerdict read_pkgutil_verdict(int exit_code, const std::string& output, const std::string& team_id) {
    if (!is_valid_team_id(team_id)) return refused("this build has no valid developer Team ID to check against");
    const auto lines = lines_of(output);
    std::vector<std::string_view> statuses;
    std::vector<std::size_t> chain_headers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (starts_with(lines[i], STATUS_PREFIX)) statuses.push_back(lines[i].substr(STATUS_PREFIX.size()));
        if (lines[i] == CHAIN_HEADER) chain_headers.push_back(i);
    }
    if (exit_code != 0) {
        const std::string detail = statuses.size() == 1 ? std::string(statuses[0]) : "exit status " + std::to_string(exit_code);
        return refused("the package has no valid signature (" + detail + ")");
    }
    if (statuses.size() != 1) return refused("the signature check reported no single status");
    if (statuses[0] != TRUSTED_STATUS) return refused("the package is not signed for distribution (" + std::string(statuses[0]) + ")");
    if (chain_headers.size() != 1) return refused("the signature check reported no single certificate chain");

    const auto first = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(chain_headers[0]) + 1, lines.end(),
                                    [](std::string_view line) { return !line.empty(); });
    if (first == lines.end() || !starts_with(*first, FIRST_ENTRY_PREFIX)) {
        return refused("the signature check listed no signing certificate");
    }
    const std::string_view certificate = first->substr(FIRST_ENTRY_PREFIX.size());
    if (!starts_with(certificate, INSTALLER_PREFIX)) {
        return refused("the package is not signed with a Developer ID Installer certificate");
    }
    if (team_id_of(certificate) != team_id) {
        return refused("the package is signed by another developer, not by Team ID " + team_id);
    }
    return {true, {}};
}

}  // namespace quillory
