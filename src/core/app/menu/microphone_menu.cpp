#include "core/app/menu/microphone_menu.h"

#include "core/app/menu/menu_ids.h"

namespace quillory {

const std::vector<MicrophoneOption>& microphone_options() {
    static const std::vector<MicrophoneOption> options{
        {"Always Ready (catches the second before you press)", MicrophoneMode::keep_ready},
        {"Open Only While Recording", MicrophoneMode::release_when_idle},
        {"Ready While You Dictate", MicrophoneMode::adaptive},
    };
    return options;
}

MenuItem microphone_menu(MicrophoneMode current, const std::function<void(MicrophoneMode)>& choose) {
    MenuItem menu;
    menu.kind = MenuItem::Kind::submenu;
    menu.id = menu_id::MICROPHONE;
    menu.title = "Microphone";
    for (const auto& option : microphone_options()) {
        MenuItem item;
        item.id = menu_id::microphone_mode(to_string(option.mode));
        item.title = option.label;
        item.checkable = true;
        item.checked = option.mode == current;
        if (choose) item.action = [choose, mode = option.mode] { choose(mode); };
        menu.children.push_back(std::move(item));
    }
    return menu;
}

}  // namespace quillory
