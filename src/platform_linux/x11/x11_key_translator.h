#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "core/platform/key_source.h"

namespace quillory {

// Turns raw X key presses and releases into key events in Quartz terms.
//
// The modifier state is kept from the raw events of the modifier keys themselves (raw
// events carry no modifier state): Shift, Control, Alt/Meta/AltGr (Option), Super
// (Command), and the Menu key, which stands in for the Globe/fn key that X never sees
// and raises the secondary-fn bit. A flags-changed event is produced only when a
// modifier key really goes down or up, so auto-repeat of a held modifier produces
// nothing; a bit stays set while either of its two keys is held. F1-F12 give key-down and
// key-up events with the current flags. Other keys are of no interest and give nothing.
class X11KeyTranslator {
public:
    // Xlib's KeySym, spelt out so that this header pulls in no X headers (their macros,
    // such as None, clash with other code).
    using KeySym = unsigned long;

    // macOS key code and, for modifier keys, the flag bits the key raises: the generic bit
    // and the device-dependent bit of that very key, as a Mac keyboard's events carry them.
    struct MacKey {
        std::int64_t keycode;
        std::uint64_t modifier_flag;  // 0 for a key that is not a modifier
    };

    static std::optional<MacKey> mac_key(KeySym keysym);

    // A key already held when listening starts (it raises its bit, without an event).
    void seed(unsigned int x_keycode, KeySym keysym);
    std::optional<KeyEvent> translate(unsigned int x_keycode, KeySym keysym, bool pressed);
    std::uint64_t flags() const;

private:
    std::map<unsigned int, MacKey> _held_modifiers;  // by X key code
};

}  // namespace quillory
