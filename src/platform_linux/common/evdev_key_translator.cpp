/*
 * Turns Linux key codes into the key codes and modifier flags that the hotkey code expects,
 * ignoring keys outside its table. Function keys pass straight through, while modifiers are
 * remembered per device until they are released or the device is forgotten. The flags on each
 * event are worked out from that shared record, so it must be updated before the event is built.
 */
#include "platform_linux/common/evdev_key_translator.h"

#include <linux/input-event-codes.h>

namespace quillory {

// A zero flag marks a plain key. Shift, Control, Alt and Meta carry two bits, one for the kind and
// one for the side.
std::optional<EvdevKeyTranslator::MacKey> EvdevKeyTranslator::mac_key(std::uint16_t linux_code) {
    switch (linux_code) {
        case KEY_LEFTSHIFT: return MacKey{56, key_flags::SHIFT | key_flags::LEFT_SHIFT_KEY};
        case KEY_RIGHTSHIFT: return MacKey{60, key_flags::SHIFT | key_flags::RIGHT_SHIFT_KEY};
        case KEY_LEFTCTRL: return MacKey{59, key_flags::CONTROL | key_flags::LEFT_CONTROL_KEY};
        case KEY_RIGHTCTRL: return MacKey{62, key_flags::CONTROL | key_flags::RIGHT_CONTROL_KEY};
        case KEY_LEFTALT: return MacKey{58, key_flags::OPTION | key_flags::LEFT_OPTION_KEY};
        case KEY_RIGHTALT: return MacKey{61, key_flags::OPTION | key_flags::RIGHT_OPTION_KEY};
        case KEY_LEFTMETA: return MacKey{55, key_flags::COMMAND | key_flags::LEFT_COMMAND_KEY};
        case KEY_RIGHTMETA: return MacKey{54, key_flags::COMMAND | key_flags::RIGHT_COMMAND_KEY};
        case KEY_COMPOSE: return MacKey{GLOBE_KEY_CODE, key_flags::SECONDARY_FN};  // the Menu key stands in for Globe
        case KEY_F1: return MacKey{122, 0};
        case KEY_F2: return MacKey{120, 0};
        case KEY_F3: return MacKey{99, 0};
        case KEY_F4: return MacKey{118, 0};
        case KEY_F5: return MacKey{96, 0};
        case KEY_F6: return MacKey{97, 0};
        case KEY_F7: return MacKey{98, 0};
        case KEY_F8: return MacKey{100, 0};
        case KEY_F9: return MacKey{101, 0};
        case KEY_F10: return MacKey{109, 0};
        case KEY_F11: return MacKey{103, 0};
        case KEY_F12: return MacKey{111, 0};
        default: return std::nullopt;
    }
}

std::optional<KeyEvent> EvdevKeyTranslator::translate(int device, std::uint16_t linux_code, std::int32_t value) {
    const auto key = mac_key(linux_code);
    if (!key) return std::nullopt;
    if (key->modifier_flag == 0) {
        // The kernel sends 0 for up, 1 for down and 2 for repeat, so a held function key gives
        // repeated key_down events.
        return KeyEvent{value == 0 ? KeyEvent::Type::key_up : KeyEvent::Type::key_down, key->keycode, flags()};
    }
    // Keyed by device and code, so the same Shift held on two keyboards counts twice and stays
    // down until both let go.
    const auto held = _held_modifiers.find({device, linux_code});
    if (value == 0) {
        // A release without a recorded press, such as a key already down when the device was
        // opened, changes nothing.
        if (held == _held_modifiers.end()) return std::nullopt;
        _held_modifiers.erase(held);
        return KeyEvent{KeyEvent::Type::flags_changed, key->keycode, flags()};
    }
    if (held != _held_modifiers.end()) return std::nullopt;  // a repeat, or down twice
    _held_modifiers[{device, linux_code}] = *key;
    return KeyEvent{KeyEvent::Type::flags_changed, key->keycode, flags()};
}

std::vector<KeyEvent> EvdevKeyTranslator::forget_device(int device) {
    std::vector<KeyEvent> released;
    for (auto it = _held_modifiers.begin(); it != _held_modifiers.end();) {
        if (it->first.first != device) {
            ++it;
            continue;
        }
        const std::int64_t keycode = it->second.keycode;
        it = _held_modifiers.erase(it);
        // The flags are taken after each erase, so every event shows only the modifiers still
        // held, including those on other devices.
        released.push_back(KeyEvent{KeyEvent::Type::flags_changed, keycode, flags()});
    }
    return released;
}

std::uint64_t EvdevKeyTranslator::flags() const {
    std::uint64_t flags = 0;
    // Combining what is held keeps shared bits right: with both Shifts down, releasing the left
    // one leaves SHIFT and RIGHT_SHIFT_KEY set.
    for (const auto& [where, key] : _held_modifiers) flags |= key.modifier_flag;
    return flags;
}

}  // namespace quillory
