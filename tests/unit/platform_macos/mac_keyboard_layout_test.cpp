#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform_macos/mac_keyboard.h"

namespace quillory {
namespace {

struct LayoutCase {
    std::string name;
    std::string input_source_id;
    char letter;
    std::uint16_t expected;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

class MacKeyCodeLookup : public ::testing::TestWithParam<LayoutCase> {};

// The layouts macOS ships, read through Text Input Sources and UCKeyTranslate.
TEST_P(MacKeyCodeLookup, FindsTheShortcutKeyOfTheLayout) {
    const auto& c = GetParam();
    EXPECT_EQ(mac_key_code_in_layout(c.input_source_id, c.letter), std::optional<std::uint16_t>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MacKeyCodeLookup,
    ::testing::Values(LayoutCase{"UsCopy", "com.apple.keylayout.US", 'c', 8},
                      LayoutCase{"UsPaste", "com.apple.keylayout.US", 'v', 9},
                      LayoutCase{"DvorakCopy", "com.apple.keylayout.Dvorak", 'c', 34},
                      LayoutCase{"DvorakPaste", "com.apple.keylayout.Dvorak", 'v', 47}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(MacKeyCodeLookup, AnUnknownLayoutFindsNothing) {
    EXPECT_EQ(mac_key_code_in_layout("app.quillory.tests.no-such-layout", 'c'), std::nullopt);
}

}  // namespace
}  // namespace quillory
