#include "core/app/play_sound.h"

namespace quillory {

void play_sound(SystemServices& system, const std::string& name,
                const std::optional<std::filesystem::path>& custom_path) {
    try {
        if (custom_path && !custom_path->empty()) {
            system.play_sound_file(*custom_path);
        } else {
            system.play_system_sound(name);
        }
    } catch (...) {
        // A sound is a cue, never worth a failure.
    }
}

}  // namespace quillory
