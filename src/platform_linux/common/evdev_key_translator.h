#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/platform/key_source.h"

namespace quillory {

// Turns the kernel's key records (EV_KEY: a Linux key code and 0 up, 1 down, 2 repeat) from
// one or more keyboard devices into key events in Quartz terms, as the X11 translator does
// for X: Shift, Control, Alt (Option), Super (Command) and the Menu key, which stands in
// for Globe and raises the secondary-fn bit, give flags-changed events when they really go
// down or up (a repeat gives nothing); F1-F12 give key-down (also on repeat) and key-up
// events with the current flags. A bit stays set while a key of its pair is held on any
// device. Other keys give nothing.
class EvdevKeyTranslator {
public:
    struct MacKey {
        std::int64_t keycode;
        std::uint64_t modifier_flag;  // 0 for a key that is not a modifier
    };

    static std::optional<MacKey> mac_key(std::uint16_t linux_code);

    std::optional<KeyEvent> translate(int device, std::uint16_t linux_code, std::int32_t value);
    // A device went away: the modifiers it held go up, one flags-changed event each.
    std::vector<KeyEvent> forget_device(int device);
    std::uint64_t flags() const;

private:
    std::map<std::pair<int, std::uint16_t>, MacKey> _held_modifiers;  // by device and Linux key code
};

}  // namespace quillory
