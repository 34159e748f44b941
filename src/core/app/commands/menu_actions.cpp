#include "core/app/commands/menu_actions.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";

bool has_key(const std::optional<std::string>& key) { return key.has_value() && !key->empty(); }

}  // namespace

std::optional<Notification> menu_action_refusal(MenuAction action, const std::string& selection,
                                                const SettingsSnapshot& settings) {
    if (selection.empty()) {
        if (action == MenuAction::youtube_summary) {
            return Notification{APP_NAME, "No URL Selected", "Please highlight a YouTube URL first"};
        }
        return Notification{APP_NAME, "No Text Selected", "Please highlight text first"};
    }
    if (action == MenuAction::read_aloud) {
        if (!has_key(settings.google_key)) {
            return Notification{APP_NAME, "No Google Key", "Please set your Google API key in Settings"};
        }
        return std::nullopt;
    }
    if (!has_key(settings.groq_key)) {
        return Notification{APP_NAME, "No API Key", "Please set your Groq API key in Settings"};
    }
    return std::nullopt;
}

}  // namespace quillory
