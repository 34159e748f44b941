#pragma once

#include <optional>
#include <string>

#include "core/app/shared_settings.h"
#include "core/platform/notifier.h"

namespace quillory {

// The entries of the AI Commands menu, by what their runner does.
enum class MenuAction { preset, respond, youtube_summary, read_aloud };

// The notification that stops a menu runner before any request (nothing selected, the key
// it needs missing), or nullopt when it may go on.
std::optional<Notification> menu_action_refusal(MenuAction action, const std::string& selection,
                                                const SettingsSnapshot& settings);

}  // namespace quillory
