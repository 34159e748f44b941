#include "core/updates/package_info.h"

#include "core/updates/update_error.h"

namespace quillory {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The attribute `name` of the start tag `tag` (the text between "<pkg-info" and ">").
std::string attribute(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        // A whole attribute name: after white space, before optional white space and "=".
        const bool starts = at > 0 && is_space(tag[at - 1]);
        std::size_t cursor = at + name.size();
        while (cursor < tag.size() && is_space(tag[cursor])) ++cursor;
        if (starts && cursor < tag.size() && tag[cursor] == '=') {
            ++cursor;
            while (cursor < tag.size() && is_space(tag[cursor])) ++cursor;
            if (cursor < tag.size() && (tag[cursor] == '"' || tag[cursor] == '\'')) {
                const char quote = tag[cursor];
                const std::size_t end = tag.find(quote, cursor + 1);
                if (end != std::string_view::npos) return std::string(tag.substr(cursor + 1, end - cursor - 1));
            }
            break;
        }
        at += name.size();
    }
    throw UpdateError("the package does not name its version");
}

}  // namespace

std::string read_package_info_version(std::string_view package_info) {
    constexpr std::string_view OPEN = "<pkg-info";
    const std::size_t start = package_info.find(OPEN);
    if (start == std::string_view::npos || start + OPEN.size() >= package_info.size() ||
        !is_space(package_info[start + OPEN.size()])) {
        throw UpdateError("the package does not describe itself");
    }
    const std::size_t end = package_info.find('>', start);
    if (end == std::string_view::npos) throw UpdateError("the package does not describe itself");
    return attribute(package_info.substr(start + OPEN.size(), end - start - OPEN.size()), "version");
}

}  // namespace quillory
