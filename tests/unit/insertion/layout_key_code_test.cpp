/*
 * Checks the search for the key that types a shortcut's letter in the current layout. Each layout
 * is a pair of small tables, one for keys typed alone and one for keys typed with Command, and
 * translate_for turns the pair into the function the search calls for each key code. The Command
 * table decides first, and the plain one is used when it has no match.
 */
#include "core/insertion/layout_key_code.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace quillory {
namespace {

// Letters by key code, as the keys of a layout's letter rows type them.
using KeyLetters = std::map<std::uint16_t, char16_t>;

// Positions on an ANSI keyboard (kVK_ANSI_*): C 8, V 9, Z 6, J 38, I 34, Period 47, Semicolon 41.
const KeyLetters QWERTY{{6, u'z'}, {8, u'c'}, {9, u'v'}, {34, u'i'}, {38, u'j'}, {47, u'.'}, {41, u';'}};
// The same keys as QWERTY with other letters: c is typed by key 34, where QWERTY has i, so a fixed
// key code for c would send the wrong shortcut.
const KeyLetters DVORAK{{6, u';'}, {8, u'j'}, {9, u'k'}, {34, u'c'}, {38, u'h'}, {47, u'v'}, {41, u's'}};

struct Layout {
    KeyLetters alone;
    KeyLetters with_command;
};

// Copies the layout into the returned function, so the function stays usable after the test case
// is gone. A key that is not in the table gives an empty string, as a key that types nothing.
LayoutTranslate translate_for(const Layout& layout) {
    return [layout](std::uint16_t code, bool with_command) -> std::u16string {
        const KeyLetters& keys = with_command ? layout.with_command : layout.alone;
        const auto it = keys.find(code);
        return it == keys.end() ? std::u16string() : std::u16string(1, it->second);
    };
}

struct LookupCase {
    std::string name;
    Layout layout;
    char letter;
    // Empty when no key of the layout types the letter.
    std::optional<std::uint16_t> expected;
};

std::ostream& operator<<(std::ostream& os, const LookupCase& c) { return os << c.name; }

class LayoutKeyCode : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LayoutKeyCode, FindsTheShortcutKey) {
    const auto& c = GetParam();
    EXPECT_EQ(layout_key_code_for(c.letter, translate_for(c.layout)), c.expected);
}

// Takes the table by value and changes the copy, so QWERTY itself stays in lower case. Only a to z
// are shifted; the period and semicolon stay as they are.
KeyLetters upper(KeyLetters keys) {
    for (auto& [code, letter] : keys) {
        if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
    }
    return keys;
}

// Letter case is ignored on both sides: a V typed under Command matches 'v', and asking for 'V'
// finds the key of v. The last case has the Cyrillic letter U+0441 on the C key; it looks like c
// but is a different character, so nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutKeyCode,
    ::testing::Values(
        LookupCase{"UsCopy", {QWERTY, QWERTY}, 'c', 8},
        LookupCase{"UsPaste", {QWERTY, QWERTY}, 'v', 9},
        LookupCase{"DvorakCopyIsNotTheCKeysPosition", {DVORAK, DVORAK}, 'c', 34},
        LookupCase{"DvorakPaste", {DVORAK, DVORAK}, 'v', 47},
        // "Dvorak – QWERTY ⌘": Dvorak alone, QWERTY under Command; the shortcut follows Command.
        LookupCase{"DvorakQwertyCommandCopy", {DVORAK, QWERTY}, 'c', 8},
        LookupCase{"DvorakQwertyCommandUndo", {DVORAK, QWERTY}, 'z', 6},
        LookupCase{"UpperCaseUnderCommandCounts", {QWERTY, upper(QWERTY)}, 'v', 9},
        LookupCase{"UpperCaseLetterAsked", {QWERTY, QWERTY}, 'V', 9},
        LookupCase{"TypedOnlyWithoutCommand", {QWERTY, {}}, 'c', 8},
        LookupCase{"NoKeyTypesIt", {{{8, u'\u0441'}}, {{8, u'\u0441'}}}, 'c', std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(LayoutKeyCode, KeysTypingMoreThanOneCharacterDoNotCount) {
    const LayoutTranslate translate = [](std::uint16_t code, bool) -> std::u16string {
        // Key 3 types "cv", which contains the letter but is not the letter alone, so the search
        // has to go on to key 90.
        if (code == 3) return u"cv";
        if (code == 90) return u"c";
        return {};
    };
    EXPECT_EQ(layout_key_code_for('c', translate), std::optional<std::uint16_t>(90));
}

}  // namespace
}  // namespace quillory
