#include "core/updates/update_error.h"
#include "core/updates/version.h"

#include <gtest/gtest.h>

#include <compare>

namespace quillory::test {
namespace {

struct OrderCase {
    const char* offered;
    const char* running;
    std::strong_ordering expected;
};

class VersionOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrderTest, ComparesPartByPartAsNumbers) {
    const auto& row = GetParam();
    EXPECT_EQ(_parse_version(row.offered) <=> _parse_version(row.running), row.expected)
        << row.offered << " against " << row.running;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionOrderTest,
    ::testing::Values(OrderCase{"1.0.10", "1.0.4", std::strong_ordering::greater},  // numbers, not text
                      OrderCase{"1.1", "1.0.4", std::strong_ordering::greater},
                      OrderCase{"1.0.4", "1.0.4", std::strong_ordering::equal},
                      OrderCase{"1.0.3", "1.0.4", std::strong_ordering::less},
                      OrderCase{"1.0.4.0", "1.0.4", std::strong_ordering::greater},  // longer, equal start
                      OrderCase{"1.0", "1.0.4", std::strong_ordering::less},
                      OrderCase{"2", "1.99.99.99", std::strong_ordering::greater},
                      OrderCase{"01.0.4", "1.0.4", std::strong_ordering::equal},
                      OrderCase{"999999999.0", "999999998.999999999", std::strong_ordering::greater}));

TEST(VersionTextTest, SurroundingWhiteSpaceIsRemovedFromTheShownText) {
    EXPECT_EQ(_parse_version(" 1.0.5\n").text, "1.0.5");
    EXPECT_EQ(_parse_version("1.2.3.4").parts, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

class MalformedVersionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedVersionTest, IsRefusedWithTheTextNamed) {
    try {
        (void)_parse_version(GetParam());
        FAIL() << "accepted \"" << GetParam() << "\"";
    } catch (const UpdateError& error) {
        EXPECT_NE(std::string(error.what()).find("not a version number"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, MalformedVersionTest,
                         ::testing::Values("", "   ", "v1.0.5", "1..5", "1.0.", ".1.0", "1.2.3.4.5",
                                           "1234567890", "1.0-beta", "1.0 .5", "+1.0", "-1.0", "1,0",
                                           "0x10", "\xEF\xBC\x91.0",  // a full-width digit one
                                           "1.0\n2.0"));

}  // namespace
}  // namespace quillory::test
