/*
 * Pins the exact text that pretty and one_line produce: the first spreads a value over indented
 * lines, the second keeps it on one. Results are compared as whole strings, so member order,
 * spacing and escapes all count. A table of strings runs through both writers as a value, and
 * through one_line as a member name too. The last test parses the output again to show that
 * escaping loses nothing.
 */
#include "core/util/json_text.h"

#include <gtest/gtest.h>

namespace quillory::json_text {
namespace {

using nlohmann::ordered_json;

TEST(JsonText, PrettyIndentsByTwoAndKeepsMemberOrder) {
    ordered_json value = ordered_json::object();
    value["zeta"] = true;
    value["alpha"] = "x";
    value["list"] = ordered_json::array({ordered_json{{"b", 1}, {"a", 2}}, nullptr});
    value["empty_object"] = ordered_json::object();
    value["empty_list"] = ordered_json::array();
    EXPECT_EQ(pretty(value),
              "{\n"
              "  \"zeta\": true,\n"
              "  \"alpha\": \"x\",\n"
              "  \"list\": [\n"
              "    {\n"
              "      \"b\": 1,\n"
              "      \"a\": 2\n"
              "    },\n"
              "    null\n"
              "  ],\n"
              "  \"empty_object\": {},\n"
              "  \"empty_list\": []\n"
              "}");
}

TEST(JsonText, OneLineUsesCommaSpaceAndColonSpace) {
    ordered_json value = ordered_json::object();
    value["groq_key"] = "gsk_1";
    value["other"] = ordered_json::array({1, ordered_json{{"k", false}}});
    value["none"] = ordered_json::object();
    EXPECT_EQ(one_line(value), R"({"groq_key": "gsk_1", "other": [1, {"k": false}], "none": {}})");
}

TEST(JsonText, EmptyContainersHaveNothingBetweenTheBrackets) {
    EXPECT_EQ(pretty(ordered_json::object()), "{}");
    EXPECT_EQ(pretty(ordered_json::array()), "[]");
    EXPECT_EQ(one_line(ordered_json::object()), "{}");
    EXPECT_EQ(one_line(ordered_json::array()), "[]");
}

struct EscapeCase {
    std::string name;
    std::string text;
    std::string expected;  // the JSON string literal
};

class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, NonAsciiBecomesLowerCaseUnicodeEscapes) {
    // A bare string has nothing to indent or separate, so both writers must give the same literal.
    const ordered_json value = GetParam().text;
    EXPECT_EQ(pretty(value), GetParam().expected);
    EXPECT_EQ(one_line(value), GetParam().expected);
    // Names are escaped the same way as values.
    EXPECT_EQ(one_line(ordered_json{{GetParam().text, 1}}), "{" + GetParam().expected + ": 1}");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Escapes,
    testing::Values(
        EscapeCase{"accented", "caf\u00e9", R"("caf\u00e9")"},
        EscapeCase{"nordic_upper", "\u00c6\u00d8\u00c5", R"("\u00c6\u00d8\u00c5")"},
        EscapeCase{"hex_is_lower_case", "\u00ff\u20ac", R"("\u00ff\u20ac")"},
        EscapeCase{"emoji_as_surrogate_pair", "\U0001F600", R"("\ud83d\ude00")"},
        EscapeCase{"control_characters", "a\"b\\c\n\t\x01", R"("a\"b\\c\n\t\u0001")"},
        EscapeCase{"slash_unescaped", "a/b", R"("a/b")"},
        EscapeCase{"invalid_utf8_replaced", "a\xff" "b", R"("a\ufffdb")"}),
    [](const auto& param) { return param.param.name; });

TEST(JsonText, EscapedTextParsesBackToTheSameCharacters) {
    const std::string original = "Gr\u00fc\u00dfe \U0001F44B \u65e5\u672c";
    // The parser has to join the surrogate pair written for the emoji back into one character.
    const auto parsed = ordered_json::parse(one_line(ordered_json{{"t", original}}));
    EXPECT_EQ(parsed["t"].get<std::string>(), original);
}

}  // namespace
}  // namespace quillory::json_text
