#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillory {

struct XkbContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using XkbContextPtr = std::unique_ptr<xkb_context, XkbContextDeleter>;
using XkbKeymapPtr = std::unique_ptr<xkb_keymap, XkbKeymapDeleter>;

// A shortcut as a keyboard sends it: the modifier keys pressed in order, then the key, as
// evdev key codes (what Wayland's key requests carry), with the modifier mask and the layout
// that hold while the key is down.
struct KeyChord {
    std::vector<std::uint32_t> modifier_keys;
    std::uint32_t key = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t layout = 0;
    bool operator==(const KeyChord&) const = default;
};

// Control (and Shift when `with_shift`) with the key that types `letter` unshifted in
// `keymap`: on a German layout Control+Z is the key labelled Y on a US keyboard. The first
// layout of the keymap that types the letter is used, so a Russian-and-English keymap
// still finds the Latin letter. Throws std::runtime_error when no key types it, or the
// keymap has no Control (or Shift) key.
KeyChord control_chord(xkb_keymap* keymap, xkb_keysym_t letter, bool with_shift);

// Whether `keymap` sends all of our chords (Control, Shift, and C, V and Z): a typing
// tool's keymap of the few keys it types does not, and is no layout of the user's.
bool sends_every_chord(xkb_keymap* keymap);

// A keymap from the names of a layout ("us", "de"), or, with all names empty, the one the
// XKB_DEFAULT_* environment variables describe (US when unset). Throws std::runtime_error
// when xkbcommon cannot compile it.
XkbKeymapPtr keymap_from_names(xkb_context* context, const std::string& layout, const std::string& variant = {});

// A keymap from its text form (what a seat's wl_keyboard hands out); nullptr when it does
// not compile.
XkbKeymapPtr keymap_from_text(xkb_context* context, const std::string& text);

XkbContextPtr new_xkb_context();

}  // namespace quillory
