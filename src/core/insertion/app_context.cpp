#include "core/insertion/app_context.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace quillory {
namespace {

template <std::size_t N>
bool contains_exactly(const std::array<std::string_view, N>& set, std::string_view id) {
    return std::find(set.begin(), set.end(), id) != set.end();
}

char ascii_lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// `name` (already lower-case) is `entry`, or `entry` followed by a separator.
bool names_entry(std::string_view name, std::string_view entry) {
    if (!name.starts_with(entry)) return false;
    if (name.size() == entry.size()) return true;
    const char next = name[entry.size()];
    return next == '-' || next == '_' || next == '.' || next == ' ';
}

template <std::size_t N>
bool names_any(const std::array<std::string_view, N>& set, std::string_view lower_name) {
    return std::any_of(set.begin(), set.end(),
                       [lower_name](std::string_view entry) { return names_entry(lower_name, entry); });
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower;
}

}  // namespace

bool is_terminal_app(std::string_view app_id) { return names_any(LINUX_TERMINAL_APPS, lower_ascii(app_id)); }

std::string cleanup_context_for_app(std::string_view app_id) {
    if (contains_exactly(CODE_APPS, app_id)) return "code";
    if (contains_exactly(EMAIL_APPS, app_id)) return "email";
    if (contains_exactly(SLACK_APPS, app_id)) return "slack";
    if (contains_exactly(MESSAGING_APPS, app_id)) return "slack";

    const std::string lower = lower_ascii(app_id);
    if (names_any(LINUX_CODE_APPS, lower) || is_terminal_app(lower)) return "code";
    if (names_any(LINUX_EMAIL_APPS, lower)) return "email";
    if (names_any(LINUX_MESSAGING_APPS, lower)) return "slack";
    return "general";
}

AppContext::AppContext(IdentitySource frontmost_app_id) : _frontmost_app_id(std::move(frontmost_app_id)) {}

AppContext::AppContext(std::shared_ptr<SystemServices> services)
    : _frontmost_app_id([services = std::move(services)]() {
          return services ? services->frontmost_application_id() : std::string{};
      }) {}

std::string AppContext::get_active_app_bundle_id() const {
    if (!_frontmost_app_id) return {};
    try {
        return _frontmost_app_id();
    } catch (const std::exception&) {
        return {};
    }
}

std::string AppContext::get_cleanup_context() const {
    return cleanup_context_for_app(get_active_app_bundle_id());
}

}  // namespace quillory
