// Which of an owner's clipboard formats are saved, and which one the text is read in.
#include "core/insertion/clipboard_formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillory {
namespace {

// One owner's offer, in the owner's order, and the format its text should be read in. An empty
// read_as means the offer holds no text at all, which is different from a text that is empty.
struct TextFormatCase {
    std::string name;
    std::vector<std::string> offered;
    std::optional<std::string> read_as;
};

class TextFormat : public ::testing::TestWithParam<TextFormatCase> {};

// The answer is the offered name itself, spelled as the owner spells it:
// "text/plain;charset=UTF-8" comes back with its capitals. Position in the offer does not decide,
// since the Gtk case lists its best format last and still gets it.
TEST_P(TextFormat, IsUtf8PlainTextByItsWaylandNameFirstThenItsX11Names) {
    EXPECT_EQ(preferred_text_format(GetParam().offered), GetParam().read_as);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, TextFormat,
    ::testing::Values(
        TextFormatCase{"Gtk", {"TEXT", "STRING", "UTF8_STRING", "text/plain", "text/plain;charset=utf-8"},
                       "text/plain;charset=utf-8"},
        TextFormatCase{"CharsetInCapitals", {"text/html", "text/plain;charset=UTF-8"}, "text/plain;charset=UTF-8"},
        TextFormatCase{"XWaylandOwner", {"TARGETS", "STRING", "UTF8_STRING"}, "UTF8_STRING"},
        TextFormatCase{"PlainOfUnknownCharset", {"image/png", "text/plain"}, "text/plain"},
        TextFormatCase{"OnlyTheTransientMarker", {"x-kde-passwordManagerHint"}, std::nullopt},
        TextFormatCase{"AnImage", {"image/png", "image/jpeg"}, std::nullopt},
        TextFormatCase{"NothingOffered", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<TextFormatCase>& param_info) { return param_info.param.name; });

// Text formats keep the order they were offered in, so text/html stays ahead of text/plain here
// even though plain text is preferred for reading. TARGETS and TIMESTAMP are dropped, and so are
// jpeg and bmp, because the png already stands for the picture.
TEST(FormatsToSave, TextFirstThenOneImagePngWhenOfferedThenTheRestWithoutBookkeeping) {
    EXPECT_EQ(formats_to_save({"TARGETS", "image/jpeg", "application/x-file-list", "image/png", "text/html",
                               "TIMESTAMP", "image/bmp", "text/plain"}),
              (std::vector<std::string>{"text/html", "text/plain", "image/png", "application/x-file-list"}));
    // Without a png the first image offered is the one kept, so bmp wins and jpeg is dropped.
    EXPECT_EQ(formats_to_save({"image/bmp", "image/jpeg"}), std::vector<std::string>{"image/bmp"});
}

TEST(TextFormats, AReadOfTheMarkerIsNoReadOfTheText) {
    for (const std::string& offered : text_formats_offered()) EXPECT_TRUE(is_text_format(offered)) << offered;
    // The marker is offered beside the text, so a client asking for it alone must not pass for an
    // application that has taken the text.
    EXPECT_FALSE(is_text_format(TRANSIENT_HINT_FORMAT));
    EXPECT_FALSE(is_text_format("image/png"));
}

}  // namespace
}  // namespace quillory
