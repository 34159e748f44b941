#include <gtest/gtest.h>

#include <string>

#include "core/settings/key_text.h"

namespace quillory::test {
namespace {

TEST(KeyText, TrimsWhiteSpaceAPasteBringsAlong) {
    const struct {
        std::string typed;
        std::string trimmed;
    } cases[] = {
        {"gsk_abc", "gsk_abc"},
        {"  gsk_abc  ", "gsk_abc"},
        {"\tgsk_abc\r\n", "gsk_abc"},
        {"\u00A0gsk_abc\u200B", "gsk_abc"},
        {"\u3000gsk_abc\uFEFF", "gsk_abc"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_key(c.typed), c.trimmed) << c.typed;
}

TEST(KeyText, RefusesWhatWouldSplitAHeaderOrIsNotOneKey) {
    const struct {
        std::string key;
        bool usable;
    } cases[] = {
        {"gsk_AbC123-_.", true},
        {"AIzaSyA-1234567890abcdefghijklmnopqrstu", true},
        {"gsk_abc\r\nX-Injected: 1", false},
        {"gsk_abc\ndef", false},
        {"gsk abc", false},
        {"gsk\tabc", false},
        {"gsk\u00A0abc", false},
        {"gsk\u2009abc", false},
        {std::string("gsk\0abc", 7), false},
        {"gsk\x7f" "abc", false},
        {"gsk\u0085abc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_usable_key(c.key), c.usable) << c.key;
}

}  // namespace
}  // namespace quillory::test
