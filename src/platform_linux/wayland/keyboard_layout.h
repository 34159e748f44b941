#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/insertion/evdev_chord.h"

struct xkb_context;
struct xkb_keymap;

namespace quillory {

// The keyboard layouts a desktop is set to, in XKB's names ("de,us" with variants
// "nodeadkeys,"), and the one in use. Empty names leave the choice to libxkbcommon's
// defaults (XKB_DEFAULT_LAYOUT and the like, else US).
struct LayoutNames {
    std::string layouts;
    std::string variants;
    std::string options;
    std::uint32_t current = 0;
    bool operator==(const LayoutNames&) const = default;
};

// GNOME's input sources, from `gsettings list-recursively org.gnome.desktop.input-sources`:
// the XKB sources in order (an input method's source is skipped), the most recently used
// XKB source as the one in use, and the XKB options. Nothing usable gives empty names.
LayoutNames gnome_layout_names(const std::string& gsettings_listing);

// KDE's layouts, from kxkbrc: LayoutList, VariantList and Options of its [Layout] group
// when Use is true; `current` is the index the desktop reports, when it reports one.
LayoutNames kde_layout_names(const std::string& kxkbrc, std::optional<std::uint32_t> current);

// A compiled XKB keymap: the layouts' characters per key and group, and where the modifier
// keys are.
class XkbKeymap {
public:
    // Throws std::runtime_error when the names do not compile (an unknown layout).
    explicit XkbKeymap(const LayoutNames& names);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    std::uint32_t group_count() const;
    // What a key types in a group at its first level (GroupKeyCharacter).
    char32_t typed(std::uint32_t evdev_key, std::uint32_t group) const;
    // The lowest key that gives the keysym named `name` ("Control_L") in group 0 at its first
    // level, or `fallback` when none does.
    std::uint32_t key_for_keysym(const char* name, std::uint32_t fallback) const;

private:
    struct ContextDeleter {
        void operator()(xkb_context* context) const;
    };
    struct KeymapDeleter {
        void operator()(xkb_keymap* keymap) const;
    };
    std::unique_ptr<xkb_context, ContextDeleter> _context;
    std::unique_ptr<xkb_keymap, KeymapDeleter> _keymap;
};

// The keys of `chord` in `keymap` with group `current` in use.
ChordKeys chord_keys(const XkbKeymap& keymap, std::uint32_t current, Chord chord);

}  // namespace quillory
