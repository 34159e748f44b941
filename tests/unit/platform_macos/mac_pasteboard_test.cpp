#include "platform_macos/mac_pasteboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/insertion/clipboard_text_inserter.h"
#include "fakes/fake_keyboard.h"
#include "fakes/virtual_clock.h"
#include "named_pasteboard.h"

namespace quillory {
namespace {

using ::testing::Contains;
using ::testing::Pair;

const std::string RTF = "public.rtf";
const std::string PNG = "public.png";
const std::string PRIVATE = "app.quillory.tests.private-type";
const std::string TRANSIENT = "org.nspasteboard.TransientType";
const std::string CONCEALED = "org.nspasteboard.ConcealedType";

// Three items as an editor and an image viewer might leave them: styled and plain text with
// an application-private type, a second text item, an image.
ClipboardSnapshot users_clipboard() {
    ClipboardSnapshot content;
    content.items.push_back(ClipboardItem{{{RTF, "{\\rtf1\\ansi first}"},
                                           {test::PLAIN_TEXT_TYPE, "first"},
                                           {PRIVATE, std::string("\0\x01\xff private", 11)}}});
    content.items.push_back(ClipboardItem{{{test::PLAIN_TEXT_TYPE, "second \xc3\xa9"}}});
    content.items.push_back(ClipboardItem{{{PNG, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4096, '\x07')}}});
    return content;
}

// Every type written is read back, with its data and in its item; the pasteboard server
// may add conversions of its own, which are not asked about.
void expect_holds(const ClipboardSnapshot& read, const ClipboardSnapshot& written) {
    ASSERT_EQ(read.items.size(), written.items.size());
    for (std::size_t i = 0; i < written.items.size(); ++i) {
        for (const auto& [type, data] : written.items[i].types) {
            EXPECT_THAT(read.items[i].types, Contains(Pair(type, data))) << "item " << i + 1 << ", " << type;
        }
    }
}

TEST(MacPasteboard, SeveralItemsWithAllTheirTypesSurviveSnapshotAndRestore) {
    test::NamedPasteboard pasteboard;
    const ClipboardSnapshot written = users_clipboard();
    mac_pasteboard_restore(written, pasteboard.name());

    const ClipboardSnapshot saved = mac_pasteboard_snapshot(SnapshotBudget{}, pasteboard.name());
    EXPECT_TRUE(saved.complete) << saved.shortfall;
    expect_holds(saved, written);

    mac_set_transient_text("dictated", pasteboard.name());
    mac_pasteboard_restore(saved, pasteboard.name());
    expect_holds(mac_pasteboard_snapshot(SnapshotBudget{}, pasteboard.name()), written);
}

TEST(MacPasteboard, TransientTextCarriesTheMarkersAndMovesTheChangeCount) {
    test::NamedPasteboard pasteboard;
    const std::uint64_t before = mac_pasteboard_change_count(pasteboard.name());
    mac_set_transient_text("dictated text", pasteboard.name());
    EXPECT_GT(mac_pasteboard_change_count(pasteboard.name()), before);

    const ClipboardSnapshot saved = mac_pasteboard_snapshot(SnapshotBudget{}, pasteboard.name());
    ASSERT_EQ(saved.items.size(), 1U);
    EXPECT_THAT(saved.items[0].types, Contains(Pair(test::PLAIN_TEXT_TYPE, "dictated text")));
    EXPECT_THAT(saved.items[0].types, Contains(Pair(TRANSIENT, "")));
    EXPECT_THAT(saved.items[0].types, Contains(Pair(CONCEALED, "")));
}

TEST(MacPasteboard, OverTheByteBudgetOnlyWhatFitsIsKept) {
    test::NamedPasteboard pasteboard;
    mac_pasteboard_restore(users_clipboard(), pasteboard.name());
    const ClipboardSnapshot saved = mac_pasteboard_snapshot(SnapshotBudget{std::chrono::milliseconds(750), 1024},
                                                            pasteboard.name());
    EXPECT_FALSE(saved.complete);
    ASSERT_EQ(saved.items.size(), 2U);  // the image item had nothing that fitted
    EXPECT_THAT(saved.items[0].types, Contains(Pair(test::PLAIN_TEXT_TYPE, "first")));
}

// A paste through the real pasteboard: the user's items come back only while the change
// count shows the pasteboard still holds our text.
class PasteOverPasteboard : public ::testing::Test {
protected:
    test::NamedPasteboard pasteboard;
    std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>();
    std::shared_ptr<test::FakeKeyboard> keyboard = std::make_shared<test::FakeKeyboard>(clock);
    std::shared_ptr<test::NamedPasteboardClipboard> clipboard =
        std::make_shared<test::NamedPasteboardClipboard>(pasteboard.name());
    ClipboardTextInserter inserter{keyboard, clipboard, clock};
};

TEST_F(PasteOverPasteboard, TheUsersItemsComeBackAfterThePaste) {
    const ClipboardSnapshot users = users_clipboard();
    mac_pasteboard_restore(users, pasteboard.name());
    std::string pasted;
    keyboard->on_chord = [&](const std::string&) { pasted = clipboard->get_text(); };

    inserter.paste_text("hello", false);
    EXPECT_EQ(pasted, "hello");
    expect_holds(clipboard->snapshot(), users);
}

TEST_F(PasteOverPasteboard, ACopyMadeDuringThePauseIsNotOverwritten) {
    mac_pasteboard_restore(users_clipboard(), pasteboard.name());
    keyboard->on_chord = [&](const std::string&) { clipboard->set_text("copied meanwhile"); };

    inserter.paste_text("hello", false);
    EXPECT_EQ(clipboard->get_text(), "copied meanwhile");
    EXPECT_EQ(clipboard->snapshot().items.size(), 1U);
}

}  // namespace
}  // namespace quillory
