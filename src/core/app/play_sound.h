#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/platform/system_services.h"

namespace quillory {

// Plays `custom_path` when given and non-empty, otherwise the system sound `name`. Never
// waits for the player and never fails: a player that cannot start is silently skipped.
void play_sound(SystemServices& system, const std::string& name,
                const std::optional<std::filesystem::path>& custom_path = std::nullopt);

}  // namespace quillory
