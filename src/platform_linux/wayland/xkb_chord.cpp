/*
 * Works out which physical keys send a Control shortcut under a given xkb keymap. The chord
 * builder searches layout by layout for a key that types the letter, finds the Control and Shift
 * keys by the same search, and takes the modifier mask from the keymap's own modifier indexes. A
 * failed lookup throws std::runtime_error, which the yes-or-no check turns into false. Keymaps
 * passed in are only borrowed, and nothing is kept between calls.
 */
#include "platform_linux/wayland/xkb_chord.h"

#include <optional>
#include <stdexcept>

namespace quillory {
namespace {

// xkbcommon numbers keys as evdev codes plus 8 (the X11 convention).
constexpr std::uint32_t EVDEV_OFFSET = 8;

struct KeyInLayout {
    xkb_keycode_t key = 0;
    xkb_layout_index_t layout = 0;
};

// Scans key codes upwards and returns the lowest one that types `symbol` without modifiers in this
// one layout.
std::optional<xkb_keycode_t> key_typing(xkb_keymap* keymap, xkb_keysym_t symbol, xkb_layout_index_t layout) {
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    // If `last` were the largest key code the type can hold, `++key` would wrap to 0; `key >=
    // first` then ends the loop, given a `first` above 0.
    for (xkb_keycode_t key = first; key <= last && key >= first; ++key) {
        // A key can have fewer layouts than the keymap as a whole, so it is matched only in
        // layouts of its own.
        if (layout >= xkb_keymap_num_layouts_for_key(keymap, key)) continue;
        const xkb_keysym_t* symbols = nullptr;
        // Level 0 is the unshifted one: a symbol reached only through Shift or AltGr does not
        // count. The symbols belong to the keymap and are not freed here.
        const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &symbols);
        for (int i = 0; i < count; ++i) {
            if (symbols[i] == symbol) return key;
        }
    }
    return std::nullopt;
}

std::optional<KeyInLayout> key_in_any_layout(xkb_keymap* keymap, xkb_keysym_t symbol) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    // Layouts form the outer loop, so an earlier layout wins over a lower key code. With Russian
    // first and English second, `c` is found at layout 1.
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        if (const auto key = key_typing(keymap, symbol, layout)) return KeyInLayout{*key, layout};
    }
    return std::nullopt;
}

std::string symbol_name(xkb_keysym_t symbol) {
    char name[64] = {};
    xkb_keysym_get_name(symbol, name, sizeof name);
    return name;
}

std::uint32_t modifier_bit(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    // The mask has 32 bits, and shifting by 32 or more would be undefined. Index 2, for instance,
    // gives mask 4.
    if (index == XKB_MOD_INVALID || index >= 32) throw std::runtime_error(std::string("the keyboard layout has no ") + name + " modifier");
    return 1U << index;
}

// The left key is preferred in whatever layout it turns up. That layout is dropped, since the
// chord carries the letter's layout.
std::uint32_t modifier_key(xkb_keymap* keymap, xkb_keysym_t left, xkb_keysym_t right) {
    auto key = key_in_any_layout(keymap, left);
    if (!key) key = key_in_any_layout(keymap, right);
    if (!key) throw std::runtime_error("no key types '" + symbol_name(left) + "' in the keyboard layout");
    // For example, xkb key code 37 becomes evdev code 29.
    return key->key - EVDEV_OFFSET;
}

}  // namespace

KeyChord control_chord(xkb_keymap* keymap, xkb_keysym_t letter, bool with_shift) {
    if (!keymap) throw std::runtime_error("no keyboard layout");
    const auto key = key_in_any_layout(keymap, letter);
    if (!key) throw std::runtime_error("no key types '" + symbol_name(letter) + "' in the keyboard layout");
    KeyChord chord;
    chord.modifier_keys.push_back(modifier_key(keymap, XKB_KEY_Control_L, XKB_KEY_Control_R));
    chord.modifiers = modifier_bit(keymap, XKB_MOD_NAME_CTRL);
    if (with_shift) {
        chord.modifier_keys.push_back(modifier_key(keymap, XKB_KEY_Shift_L, XKB_KEY_Shift_R));
        chord.modifiers |= modifier_bit(keymap, XKB_MOD_NAME_SHIFT);
    }
    chord.key = key->key - EVDEV_OFFSET;
    chord.layout = key->layout;
    return chord;
}

XkbContextPtr new_xkb_context() {
    XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) throw std::runtime_error("xkbcommon could not start");
    return context;
}

XkbKeymapPtr keymap_from_names(xkb_context* context, const std::string& layout, const std::string& variant) {
    xkb_rule_names names{};
    if (!layout.empty()) names.layout = layout.c_str();
    if (!variant.empty()) names.variant = variant.c_str();
    // A null names pointer makes xkbcommon use its defaults, so `variant` counts only together
    // with a layout.
    XkbKeymapPtr keymap(xkb_keymap_new_from_names(context, layout.empty() ? nullptr : &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) throw std::runtime_error("the keyboard layout '" + (layout.empty() ? std::string("default") : layout) + "' does not compile");
    return keymap;
}

XkbKeymapPtr keymap_from_text(xkb_context* context, const std::string& text) {
    return XkbKeymapPtr(xkb_keymap_new_from_buffer(context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                   XKB_KEYMAP_COMPILE_NO_FLAGS));
}

bool sends_every_chord(xkb_keymap* keymap) {
    try {
        // The chords themselves are thrown away; only whether building them throws matters. A null
        // keymap also ends up as false.
        for (const xkb_keysym_t letter : {XKB_KEY_c, XKB_KEY_v, XKB_KEY_z}) control_chord(keymap, letter, true);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace quillory
