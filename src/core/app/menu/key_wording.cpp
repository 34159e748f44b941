#include "core/app/menu/key_wording.h"

#include "core/app/hotkey_label.h"
#include "core/app/listener_factory.h"
#include "core/ui/hint_island.h"
#include "core/util/text.h"

namespace quillory {

KeyWording KeyWording::for_platform(Platform platform) {
    if (platform == Platform::linux_desktop) {
        // U+2630 is the symbol printed on many Menu keys.
        return KeyWording{"\u2630 Menu",
                          "PC Keyboard (Menu key)",
                          "Voice Command (Shift+Menu)",
                          {"Menu", "Alt"},
                          "[Permissions] Keyboard access not yet available -- waiting for the X server's XInput2 and XTest",
                          "\u26A0 The hotkey needs XInput2 and XTest on this X server",
                          "\u26A0\uFE0F Keyboard Access Unavailable"};
    }
    return KeyWording{"\U0001F310 Globe",
                      "Apple Keyboard (Globe key)",
                      "Voice Command (Shift+Globe)",
                      {"Globe", "Option"},
                      "[Permissions] Accessibility not yet granted -- macOS prompt shown",
                      HintIsland::WARNING_TEXT,
                      "\u26A0\uFE0F Grant Accessibility Permission"};
}

std::string hotkey_label(const std::string& hotkey, const KeyWording& wording) {
    if (is_globe_hotkey(text::to_lower(hotkey))) return wording.globe_label;
    return _hotkey_label(hotkey);
}

}  // namespace quillory
