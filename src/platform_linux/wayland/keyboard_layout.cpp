/*
 * Reads a desktop's keyboard settings, compiles them with libxkbcommon and finds the keys to press
 * for a chord. The GNOME and KDE parsers both produce LayoutNames, from which XkbKeymap builds a
 * keymap; chord_keys then searches that keymap for the modifiers and the letter. Layouts and
 * variants are comma lists matched by position, and `current` is an index into them, counted from
 * 0. Missing settings give empty names, while names that do not compile throw.
 */
#include "platform_linux/wayland/keyboard_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillory {
namespace {

std::string trim(std::string text) {
    // The carriage return is in the set so that lines ending in CR LF read the same; text of
    // blanks alone gives an empty string.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The quoted strings of a GVariant text, in order ("[('xkb', 'de'), ('ibus', 'anthy')]").
std::vector<std::string> quoted_strings(const std::string& text) {
    std::vector<std::string> strings;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\'') continue;
        const auto end = text.find('\'', at + 1);
        if (end == std::string::npos) break;
        strings.push_back(text.substr(at + 1, end - at - 1));
        // Continues after the closing quote, which would otherwise be taken for the opening of the
        // next string.
        at = end;
    }
    return strings;
}

// The XKB sources ("de+nodeadkeys") of an a(ss) list, in order.
std::vector<std::string> xkb_sources(const std::string& value) {
    const std::vector<std::string> strings = quoted_strings(value);
    std::vector<std::string> sources;
    // The strings come in pairs of type and name. [('xkb', 'de'), ('ibus', 'anthy')] gives four
    // strings, read at 0 and 2, and only "de" is kept; an odd string at the end is ignored.
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
        if (strings[i] == "xkb" && !strings[i + 1].empty()) sources.push_back(strings[i + 1]);
    }
    return sources;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    // Empty parts keep their comma: "nodeadkeys" and "" give "nodeadkeys,", so each variant stays
    // at its layout's position.
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "," : "") + parts[i];
    return joined;
}

}  // namespace

LayoutNames gnome_layout_names(const std::string& gsettings_listing) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(gsettings_listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string schema;
        std::string key;
        // A line is schema, key and value. The first two words are taken here and the rest of the
        // line is the value, which may contain spaces.
        if (!(words >> schema >> key) || schema != "org.gnome.desktop.input-sources") continue;
        std::string value;
        std::getline(words, value);
        keys[key] = trim(value);
    }
    LayoutNames names;
    const std::vector<std::string> sources = xkb_sources(keys["sources"]);
    if (sources.empty()) return names;
    std::vector<std::string> layouts;
    std::vector<std::string> variants;
    for (const std::string& source : sources) {
        const auto plus = source.find('+');
        // "de+nodeadkeys" splits into layout "de" and variant "nodeadkeys". Without a plus, substr
        // up to npos takes the whole source and the variant is empty.
        layouts.push_back(source.substr(0, plus));
        variants.push_back(plus == std::string::npos ? std::string() : source.substr(plus + 1));
    }
    names.layouts = join(layouts);
    names.variants = join(variants);
    names.options = join(quoted_strings(keys["xkb-options"]));
    const std::vector<std::string> recent = xkb_sources(keys["mru-sources"]);
    for (std::size_t i = 0; !recent.empty() && i < sources.size(); ++i) {
        // Compares the whole source, variant included. With sources de and us and us most recently
        // used, `current` becomes 1; with no match it stays 0.
        if (sources[i] == recent.front()) names.current = static_cast<std::uint32_t>(i);
    }
    return names;
}

LayoutNames kde_layout_names(const std::string& kxkbrc, std::optional<std::uint32_t> current) {
    std::map<std::string, std::string> keys;
    bool in_layout = false;
    std::istringstream lines(kxkbrc);
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (!line.empty() && line.front() == '[') {
            // Each group header switches this on or off, so keys of the same name in other groups
            // are not picked up.
            in_layout = line == "[Layout]";
            continue;
        }
        const auto equals = line.find('=');
        if (in_layout && equals != std::string::npos) keys[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    LayoutNames names;
    if (keys["Use"] != "true" || keys["LayoutList"].empty()) return names;
    names.layouts = keys["LayoutList"];
    names.variants = keys["VariantList"];
    names.options = keys["Options"];
    // The commas plus one: "de,us" has one comma, so the count is 2 and the indexes 0 and 1 are
    // accepted. A reported index beyond that leaves `current` at 0.
    const auto count = static_cast<std::uint32_t>(std::count(names.layouts.begin(), names.layouts.end(), ',') + 1);
    if (current && *current < count) names.current = *current;
    return names;
}

void XkbKeymap::ContextDeleter::operator()(xkb_context* context) const { xkb_context_unref(context); }
void XkbKeymap::KeymapDeleter::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }

XkbKeymap::XkbKeymap(const LayoutNames& names) : _context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (!_context) throw std::runtime_error("cannot start libxkbcommon");
    // Keeps the library's lesser messages off the log; a layout that does not compile is reported
    // by the exception below.
    xkb_context_set_log_level(_context.get(), XKB_LOG_LEVEL_CRITICAL);
    // A null field makes libxkbcommon use its default. Variants belong to their layouts by
    // position, so without layouts they are passed as null too. The pointers refer to `names`,
    // which outlives the compile call.
    const xkb_rule_names rules{nullptr, nullptr, names.layouts.empty() ? nullptr : names.layouts.c_str(),
                               names.layouts.empty() ? nullptr : names.variants.c_str(),
                               names.options.empty() ? nullptr : names.options.c_str()};
    _keymap.reset(xkb_keymap_new_from_names(_context.get(), &rules, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!_keymap) {
        throw std::runtime_error("the keyboard layout '" + names.layouts + "' (variants '" + names.variants +
                                 "') does not compile");
    }
}

XkbKeymap::~XkbKeymap() = default;

std::uint32_t XkbKeymap::group_count() const { return xkb_keymap_num_layouts(_keymap.get()); }

// XKB key codes are the evdev codes plus 8.
char32_t XkbKeymap::typed(std::uint32_t evdev_key, std::uint32_t group) const {
    const xkb_keysym_t* symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(_keymap.get(), evdev_key + 8, group, 0, &symbols);
    // A key with no symbol, or with several at once, counts as typing nothing. A symbol that
    // stands for no character, such as a modifier, gives 0 from the conversion as well.
    if (count != 1) return 0;
    return xkb_keysym_to_utf32(symbols[0]);
}

std::uint32_t XkbKeymap::key_for_keysym(const char* name, std::uint32_t fallback) const {
    const xkb_keysym_t wanted = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    // Going upwards makes the first match the lowest key; the end value itself is not tried.
    for (std::uint32_t key = 1; key < EVDEV_KEY_SEARCH_END; ++key) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(_keymap.get(), key + 8, 0, 0, &symbols);
        if (count == 1 && symbols[0] == wanted) return key;
    }
    return fallback;
}

ChordKeys chord_keys(const XkbKeymap& keymap, std::uint32_t current, Chord chord) {
    ChordKeys keys;
    // The left key wins, then the right one; the evdev constant is used only when the keymap has
    // neither. The inner search is an argument, so it runs even when the left key exists.
    keys.control = keymap.key_for_keysym("Control_L", keymap.key_for_keysym("Control_R", EVDEV_KEY_LEFTCTRL));
    keys.shift = keymap.key_for_keysym("Shift_L", keymap.key_for_keysym("Shift_R", EVDEV_KEY_LEFTSHIFT));
    // The letter's place depends on the layout, so this search gets the group in use, unlike the
    // modifiers, which are looked up in group 0.
    keys.letter = evdev_key_for_letter(chord_letter(chord), keymap.group_count(), current,
                                       [&keymap](std::uint32_t key, std::uint32_t group) { return keymap.typed(key, group); });
    return keys;
}

}  // namespace quillory
