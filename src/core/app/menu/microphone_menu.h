#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/audio/microphone_mode.h"
#include "core/ui/menu_model.h"

namespace quillory {

// A "Microphone" choice: its title and the mode it stands for.
struct MicrophoneOption {
    std::string label;
    MicrophoneMode mode;
};
// The three choices in menu order.
const std::vector<MicrophoneOption>& microphone_options();

// The "Microphone" submenu of Settings, the current mode checked; `choose` (main thread) runs
// with the chosen mode.
MenuItem microphone_menu(MicrophoneMode current, const std::function<void(MicrophoneMode)>& choose);

}  // namespace quillory
