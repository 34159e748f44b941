/*
 * Translates X key changes into macOS key codes and flags through a fixed keysym table and a map
 * of the modifiers now held. Modifier keys enter and leave the map and yield flags-changed events,
 * while function keys pass straight through. Flags are computed from the map each time, so callers
 * must seed the keys already down first and then report both presses and releases.
 */
#include "platform_linux/x11/x11_key_translator.h"

#include <X11/keysym.h>

namespace quillory {

// A zero flag marks a function key, and `translate` branches on it. Left and right keys share the
// generic bit but differ in key code and device bit.
std::optional<X11KeyTranslator::MacKey> X11KeyTranslator::mac_key(KeySym keysym) {
    switch (keysym) {
        case XK_Shift_L: return MacKey{56, key_flags::SHIFT | key_flags::LEFT_SHIFT_KEY};
        case XK_Shift_R: return MacKey{60, key_flags::SHIFT | key_flags::RIGHT_SHIFT_KEY};
        case XK_Control_L: return MacKey{59, key_flags::CONTROL | key_flags::LEFT_CONTROL_KEY};
        case XK_Control_R: return MacKey{62, key_flags::CONTROL | key_flags::RIGHT_CONTROL_KEY};
        case XK_Alt_L:
        case XK_Meta_L: return MacKey{58, key_flags::OPTION | key_flags::LEFT_OPTION_KEY};
        case XK_Alt_R:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift: return MacKey{61, key_flags::OPTION | key_flags::RIGHT_OPTION_KEY};  // right Alt, or AltGr
        case XK_Super_L: return MacKey{55, key_flags::COMMAND | key_flags::LEFT_COMMAND_KEY};
        case XK_Super_R: return MacKey{54, key_flags::COMMAND | key_flags::RIGHT_COMMAND_KEY};
        case XK_Menu: return MacKey{63, key_flags::SECONDARY_FN};  // stands in for Globe/fn
        case XK_F1: return MacKey{122, 0};
        case XK_F2: return MacKey{120, 0};
        case XK_F3: return MacKey{99, 0};
        case XK_F4: return MacKey{118, 0};
        case XK_F5: return MacKey{96, 0};
        case XK_F6: return MacKey{97, 0};
        case XK_F7: return MacKey{98, 0};
        case XK_F8: return MacKey{100, 0};
        case XK_F9: return MacKey{101, 0};
        case XK_F10: return MacKey{109, 0};
        case XK_F11: return MacKey{103, 0};
        case XK_F12: return MacKey{111, 0};
        default: return std::nullopt;
    }
}

// Without the seed, the later release of such a key would find no entry and give no event. Held
// keys that are not modifiers are ignored.
void X11KeyTranslator::seed(unsigned int x_keycode, KeySym keysym) {
    const auto key = mac_key(keysym);
    if (key && key->modifier_flag != 0) _held_modifiers[x_keycode] = *key;
}

std::optional<KeyEvent> X11KeyTranslator::translate(unsigned int x_keycode, KeySym keysym, bool pressed) {
    const auto held = _held_modifiers.find(x_keycode);
    if (!pressed && held != _held_modifiers.end()) {
        // Released with the key it was pressed as, even if the keymap changed meanwhile.
        const MacKey key = held->second;
        // The entry goes before `flags()` runs, so the event shows the state after the release.
        // With both Shifts down, releasing the left one still reports SHIFT and RIGHT_SHIFT_KEY.
        _held_modifiers.erase(held);
        return KeyEvent{KeyEvent::Type::flags_changed, key.keycode, flags()};
    }
    const auto key = mac_key(keysym);
    if (!key) return std::nullopt;
    if (key->modifier_flag != 0) {
        // Covers a repeated press of a held key and a release whose press was never recorded.
        if (!pressed || held != _held_modifiers.end()) return std::nullopt;  // no change
        // Stored first, so that the event's flags include the key's own bit.
        _held_modifiers[x_keycode] = *key;
        return KeyEvent{KeyEvent::Type::flags_changed, key->keycode, flags()};
    }
    // No state is kept for function keys, so each repeated press gives another key-down. F5 with
    // left Control held gives code 96 with CONTROL and LEFT_CONTROL_KEY.
    return KeyEvent{pressed ? KeyEvent::Type::key_down : KeyEvent::Type::key_up, key->keycode, flags()};
}

std::uint64_t X11KeyTranslator::flags() const {
    std::uint64_t flags = 0;
    for (const auto& [x_keycode, key] : _held_modifiers) flags |= key.modifier_flag;
    return flags;
}

}  // namespace quillory
