#include "core/util/decimal_number.h"

#include <gtest/gtest.h>

#include <locale>
#include <optional>
#include <string>

namespace quillory {
namespace {

struct DecimalCase {
    std::string name;
    std::string text;
    std::optional<double> expected;
};

class DecimalNumber : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalNumber, ReadsOnlyAWholePlainNumber) {
    const auto& c = GetParam();
    const std::optional<double> value = parse_decimal_number(c.text);
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << "'" << c.text << "'";
    if (c.expected) {
        EXPECT_DOUBLE_EQ(*value, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalNumber,
    testing::Values(
        DecimalCase{"fraction", "0.7", 0.7}, DecimalCase{"whole", "2", 2.0},
        DecimalCase{"leading_point", ".5", 0.5}, DecimalCase{"trailing_point", "5.", 5.0},
        DecimalCase{"plus_sign", "+0.25", 0.25}, DecimalCase{"minus_sign", "-1.5", -1.5},
        DecimalCase{"exponent", "1e3", 1000.0}, DecimalCase{"signed_exponent", "2.5E-1", 0.25},
        DecimalCase{"zero_with_huge_exponent", "0e999", 0.0},
        DecimalCase{"largest_finite", "1.7976931348623157e308", 1.7976931348623157e308},
        DecimalCase{"empty", "", std::nullopt}, DecimalCase{"sign_only", "-", std::nullopt},
        DecimalCase{"point_only", ".", std::nullopt}, DecimalCase{"double_sign", "+-1", std::nullopt},
        DecimalCase{"leading_space", " 1", std::nullopt}, DecimalCase{"trailing_space", "1 ", std::nullopt},
        DecimalCase{"trailing_letter", "0.7x", std::nullopt}, DecimalCase{"comma", "0,7", std::nullopt},
        DecimalCase{"two_points", "1.2.3", std::nullopt}, DecimalCase{"bare_exponent", "1e", std::nullopt},
        DecimalCase{"exponent_sign_only", "1e+", std::nullopt}, DecimalCase{"exponent_first", "e5", std::nullopt},
        DecimalCase{"hexadecimal", "0x1p3", std::nullopt}, DecimalCase{"infinity", "inf", std::nullopt},
        DecimalCase{"not_a_number", "nan", std::nullopt}, DecimalCase{"overflow", "1e400", std::nullopt},
        DecimalCase{"negative_overflow", "-1e400", std::nullopt},
        DecimalCase{"underflow", "1e-400", std::nullopt}, DecimalCase{"subnormal", "1e-310", std::nullopt},
        DecimalCase{"embedded_nul", std::string("1\0" "5", 3), std::nullopt}),
    [](const auto& param) { return param.param.name; });

// A program-wide locale that writes "0,5" (as a user's locale may) must not change how
// "0.5" reads.
class CommaDecimalPoint : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
};

TEST(DecimalNumberLocale, AProgramLocaleWithACommaChangesNothing) {
    // std::locale takes the facet and counts its references.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
    const std::optional<double> point = parse_decimal_number("0.5");
    const std::optional<double> comma = parse_decimal_number("0,5");
    std::locale::global(previous);
    ASSERT_TRUE(point.has_value());
    EXPECT_DOUBLE_EQ(*point, 0.5);
    EXPECT_FALSE(comma.has_value());
}

}  // namespace
}  // namespace quillory
