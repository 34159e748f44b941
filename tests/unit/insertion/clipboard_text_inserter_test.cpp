/*
 * Runs the clipboard text inserter against a fake keyboard and a fake clipboard that share one
 * virtual clock, so delays are checked to the millisecond without real waiting. A paste saves the
 * clipboard, puts the text there as a transient write, sends the chord and hands the old content
 * back; reading a selection does the same around a copy chord. The keyboard's on_chord hook plays
 * the application at the moment the keys arrive, and the clipboard's list of writes shows what
 * happened and when. The other tests make single steps fail and check whether the user's content
 * or the pasted text survives.
 */
#include "core/insertion/clipboard_text_inserter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/insertion/text_insertion.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_keyboard.h"
#include "fakes/virtual_clock.h"
#include "support/capture_stdout.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::FakeClipboard;
using test::FakeKeyboard;
using test::VirtualClock;
using ::testing::ElementsAre;

// The png bytes include NUL characters, so the length 10 is given explicitly; built from the bare
// literal, the string would stop before the first NUL. Comparing against this map therefore also
// shows that binary data comes back uncut.
const std::map<std::string, std::string> USER_CLIPBOARD{
    {"text/plain", "what the user copied"},
    {"text/html", "<b>what the user copied</b>"},
    {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
};

class InserterTest : public ::testing::Test {
protected:
    // This copy is the first entry in the clipboard's list of writes, so in these tests
    // writes()[0] is the user's and the inserter's own writes start at index 1.
    void SetUp() override { clipboard->write_as_other_client(USER_CLIPBOARD); }

    Clock::duration since_start(Clock::time_point at) const { return at - start; }

    // Members are initialised in the order they are declared: the clock has to come before the
    // fakes that take it, and the inserter after all three.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>(clock);
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>(clock);
    ClipboardTextInserter inserter{keyboard, clipboard, clock};
    Clock::time_point start = clock->now();
};

TEST_F(InserterTest, PasteLendsTheClipboardForTheChordAndHandsEveryFormatBack) {
    std::map<std::string, std::string> seen_by_app;
    // The clipboard is looked at inside the chord because by the time paste_text returns the
    // user's formats are back and the pasted text is gone.
    keyboard->on_chord = [&](const std::string&) { seen_by_app = clipboard->formats(); };

    inserter.paste_text("hello");

    EXPECT_THAT(keyboard->chord_names(), ElementsAre("paste"));
    // The space in front is added by default, so "hello" is seen as " hello".
    EXPECT_EQ(seen_by_app.at("text/plain"), " hello");
    EXPECT_EQ(seen_by_app.at("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);

    const auto& writes = clipboard->writes();
    ASSERT_EQ(writes.size(), 3U);  // the user's copy, our transient text, the restore
    EXPECT_EQ(writes[1].kind, "transient");
    // The text goes on at 0 ms, the chord follows 50 ms later and the restore 100 ms after the
    // chord, at 150 ms. Changing either pause in the inserter moves the times expected here and in
    // the tests below.
    EXPECT_EQ(since_start(writes[1].at), 0ms);
    EXPECT_EQ(since_start(keyboard->chords()[0].at), 50ms);
    EXPECT_EQ(writes[2].kind, "restore");
    EXPECT_EQ(since_start(writes[2].at), 150ms);
}

TEST_F(InserterTest, AnApplicationSlowToReadKeepsTheTextUntilItHasReadIt) {
    // The read comes at 230 ms, after the usual restore time of 150 ms, so the restore is held
    // back until exactly then. Restoring at 150 ms would have given the application the user's old
    // text to paste.
    clipboard->transient_taken_at = start + 230ms;

    inserter.paste_text("hello");

    EXPECT_EQ(clipboard->writes().back().kind, "restore");
    EXPECT_EQ(since_start(clipboard->writes().back().at), 230ms);
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
}

TEST_F(InserterTest, AnApplicationThatNeverReadsGetsABoundedWait) {
    // Ten seconds lies far beyond the grace period, so the wait runs out first: the restore comes
    // at 150 ms plus PASTE_READ_GRACE, whether or not the text was read.
    clipboard->transient_taken_at = start + 10s;

    inserter.paste_text("hello");

    EXPECT_EQ(since_start(clipboard->writes().back().at), 150ms + PASTE_READ_GRACE);
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
}

TEST_F(InserterTest, ACopyElsewhereEndsTheWaitForTheApplication) {
    clipboard->transient_taken_at = start + 10s;
    // The newer copy replaces the transient text, so there is nothing left for the application to
    // take. The wait ends at 150 ms with no grace period added, although the read is still set for
    // 10 s.
    keyboard->on_chord = [&](const std::string&) { clipboard->write_as_other_client({{"text/plain", "newer"}}); };

    inserter.paste_text("hello");

    EXPECT_EQ(clock->elapsed(), 150ms);
    EXPECT_EQ(clipboard->get_text(), "newer");
}

TEST_F(InserterTest, EmptyTextIsPastedWithoutSpaceAndTheChordIsStillSent) {
    // Starting from "unset" tells an empty clipboard seen during the chord from a hook that never
    // ran.
    std::string seen_by_app = "unset";
    keyboard->on_chord = [&](const std::string&) { seen_by_app = clipboard->get_text(); };

    inserter.paste_text("");

    EXPECT_EQ(seen_by_app, "");
    EXPECT_THAT(keyboard->chord_names(), ElementsAre("paste"));
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
}

TEST_F(InserterTest, ACopyMadeByAnotherClientDuringThePasteIsLeftAlone) {
    const std::map<std::string, std::string> newer{{"text/plain", "copied meanwhile"}};
    keyboard->on_chord = [&](const std::string&) {
        // Moves the other client's copy to 80 ms, between the chord at 50 ms and the time the
        // restore would be due.
        clock->advance(30ms);
        clipboard->write_as_other_client(newer);
    };

    inserter.paste_text("hello");

    EXPECT_EQ(clipboard->formats(), newer);
    // The last write being "other" shows that no restore was even attempted; a restore would have
    // overwritten what the user copied a moment ago.
    EXPECT_EQ(clipboard->writes().back().kind, "other");
}

// What the clipboard held but could not be read is not known to be empty: clearing it would
// lose the user's content, so the pasted text stays instead; what was read whole goes back.
struct PartialCase {
    std::string name;
    // Set, it makes reads of the clipboard fail altogether; formats_lost instead names single
    // formats that cannot be read while the others can.
    bool unreadable = false;
    std::set<std::string> formats_lost;
    std::vector<std::string> kinds_written;                // after the user's own copy
    std::map<std::string, std::string> left_on_clipboard;  // in the end
};

// Lets GoogleTest name the case in a failure message instead of printing the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const PartialCase& c) { return os << c.name; }

class PartialSnapshot : public InserterTest, public ::testing::WithParamInterface<PartialCase> {};

// The paste goes ahead in each case, and what was saved decides the ending. With nothing saved
// there is no restore and the transient text stays with its marker; with only the image lost, the
// two text formats are put back.
TEST_P(PartialSnapshot, PastesAnywayAndNeverClearsWhatCouldNotBeRead) {
    clipboard->fail_reads = GetParam().unreadable;
    clipboard->unreadable_formats = GetParam().formats_lost;
    const std::string log = test::capture_stdout([&] { inserter.paste_text("hello"); });

    EXPECT_THAT(keyboard->chord_names(), ElementsAre("paste"));
    std::vector<std::string> kinds;
    for (const auto& write : clipboard->writes()) kinds.push_back(write.kind);
    // Drops the user's own copy made in SetUp, leaving only the kinds the inserter wrote.
    kinds.erase(kinds.begin());
    EXPECT_EQ(kinds, GetParam().kinds_written);
    EXPECT_EQ(clipboard->formats(), GetParam().left_on_clipboard);
    EXPECT_THAT(log, ::testing::HasSubstr("[Paste] The clipboard was not saved whole ("));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartialSnapshot,
    ::testing::Values(
        PartialCase{"Unreadable", true, {}, {"transient"},
                    {{"text/plain", " hello"}, {FakeClipboard::TRANSIENT_MARKER, "secret"}}},
        PartialCase{"EveryFormatLost", false, {"text/plain", "text/html", "image/png"}, {"transient"},
                    {{"text/plain", " hello"}, {FakeClipboard::TRANSIENT_MARKER, "secret"}}},
        PartialCase{"ImageLost", false, {"image/png"}, {"transient", "restore"},
                    {{"text/plain", "what the user copied"}, {"text/html", "<b>what the user copied</b>"}}}),
    [](const auto& param_info) { return param_info.param.name; });

// An empty snapshot that is complete means the clipboard really was empty, so it is restored to
// empty. This is the counterpart of the unreadable case above, where nothing was saved either but
// the text has to stay.
TEST_F(InserterTest, ACompleteSnapshotOfAnEmptyClipboardIsHandedBackEmpty) {
    clipboard->write_as_other_client({});
    inserter.paste_text("hello");
    EXPECT_EQ(clipboard->writes().back().kind, "restore");
    EXPECT_TRUE(clipboard->formats().empty());
}

TEST_F(InserterTest, AFailureToPutTheTextOnTheClipboardPropagatesBeforeAnyKeystroke) {
    // The first write of the paste fails, so the exception leaves before the chord. Sending the
    // chord anyway would paste the user's old clipboard into the application.
    clipboard->fail_writes = true;

    EXPECT_THROW(inserter.paste_text("hello"), std::runtime_error);

    EXPECT_TRUE(keyboard->chords().empty());
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
}

TEST_F(InserterTest, AFailedRestoreIsIgnored) {
    clipboard->fail_restore = true;

    // By the time of the restore the text has already been pasted, so a failure there must not be
    // reported as a failed paste.
    EXPECT_NO_THROW(inserter.paste_text("hello"));
    EXPECT_THAT(keyboard->chord_names(), ElementsAre("paste"));
}

// A refused paste chord (a modifier the user still holds) sent nothing: handing the old
// clipboard back would lose the text, so it stays there as a lasting copy to paste by hand.
TEST_F(InserterTest, ARefusedKeystrokeLeavesTheTextOnTheClipboard) {
    keyboard->fail = true;

    const std::string log = test::capture_stdout(
        [&] { EXPECT_THROW(inserter.paste_text("hello"), TextLeftOnClipboard); });

    // The lasting copy keeps the leading space but drops the password manager marker, so it is an
    // ordinary copy rather than a transient one.
    EXPECT_EQ(clipboard->formats(), (std::map<std::string, std::string>{{"text/plain", " hello"}}));
    EXPECT_EQ(clipboard->writes().back().kind, "text") << "a lasting write, kept by clipboard managers";
    EXPECT_EQ(log, "[Paste] Not pasted (keyboard unavailable); the text is left on the clipboard\n");
}

// A desktop that gives no way to send keys says so in the user's words: the paste is not
// reported, the text waits on the clipboard, and the words travel to the notification.
TEST_F(InserterTest, AKeyboardThatCannotSendKeysLeavesTheTextWithItsOwnWords) {
    keyboard->on_chord = [](const std::string&) {
        // The exception carries two texts: the first is the technical reason, the second the words
        // meant for the user. Only the second is expected from user_message().
        throw ChordNotSent("this desktop offers no way to send keystrokes", "Copied \u2014 press Ctrl+V");
    };
    std::string told;
    test::capture_stdout([&] {
        try {
            // With the leading space turned off, the text left on the clipboard is "hello"
            // exactly.
            inserter.paste_text("hello", false);
        } catch (const TextLeftOnClipboard& e) {
            told = e.user_message();
        }
    });
    EXPECT_EQ(told, "Copied \u2014 press Ctrl+V");
    EXPECT_EQ(clipboard->formats(), (std::map<std::string, std::string>{{"text/plain", "hello"}}));
}

// The chord is refused, and then the clipboard will not take the lasting copy either.
class RefusingKeyboard final : public Keyboard {
public:
    // Shares the clipboard the inserter uses, so that post_paste can change its behaviour in the
    // middle of a paste.
    explicit RefusingKeyboard(std::shared_ptr<FakeClipboard> clipboard) : _clipboard(std::move(clipboard)) {}
    void post_copy() override {}
    void post_paste() override {
        // Writes start to fail only once the chord is tried. The transient text was already
        // accepted by then, so the write that fails is the lasting copy made after the refusal.
        _clipboard->fail_writes = true;
        throw std::runtime_error("the Shift_L key was still held, so no keystroke was sent");
    }
    void post_undo() override {}

private:
    std::shared_ptr<FakeClipboard> _clipboard;
};

// Only when the clipboard refuses the text too is it not kept: then the user's own
// clipboard goes back and the failure is an ordinary one, not a promise of a copy.
TEST_F(InserterTest, ARefusedKeystrokeAndARefusedCopyHandTheUsersClipboardBack) {
    ClipboardTextInserter refused{std::make_shared<RefusingKeyboard>(clipboard), clipboard, clock};
    // The two catches tell the outcomes apart: the flag is set only when the caller is promised
    // that the text is on the clipboard, while an ordinary error leaves its message in reason.
    bool left_on_clipboard = false;
    std::string reason;
    test::capture_stdout([&] {
        try {
            refused.paste_text("hello");
        } catch (const TextLeftOnClipboard&) {
            left_on_clipboard = true;
        } catch (const std::runtime_error& e) {
            reason = e.what();
        }
    });
    EXPECT_FALSE(left_on_clipboard);
    // The keyboard's refusal is what the caller hears, not the later failure to write the copy,
    // because the refusal is why nothing was pasted.
    EXPECT_EQ(reason, "the Shift_L key was still held, so no keystroke was sent");
    // Handing back still works here because the fake fails restores through a switch of its own,
    // fail_restore, and not through fail_writes.
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
}

// The clipboard is emptied before the copy chord, so text found afterwards can only come from the
// application. The order is an empty transient write at 0 ms, the chord at 50 ms, then the read
// and the restore at 150 ms.
TEST_F(InserterTest, SelectionIsReadThroughTheCopyChordAndTheClipboardRestored) {
    std::string cleared_before_copy = "unset";
    keyboard->on_chord = [&](const std::string& chord) {
        ASSERT_EQ(chord, "copy");
        // Taken before the hook writes, so it holds what the inserter left there for the
        // application to overwrite.
        cleared_before_copy = clipboard->get_text();
        clipboard->write_as_other_client({{"text/plain", "the selected words"}, {"text/html", "<i>the</i>"}});
    };

    EXPECT_EQ(inserter.get_selected_text(), "the selected words");

    EXPECT_EQ(cleared_before_copy, "");
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
    const auto& writes = clipboard->writes();
    ASSERT_EQ(writes.size(), 4U);  // user, our empty text, the application's copy, the restore
    EXPECT_EQ(writes[1].kind, "transient");
    EXPECT_EQ(since_start(writes[1].at), 0ms);
    EXPECT_EQ(since_start(keyboard->chords()[0].at), 50ms);
    // The application's own copy does not stop this restore, unlike a foreign copy during a paste:
    // here that copy is the expected answer to the chord.
    EXPECT_EQ(writes[3].kind, "restore");
    EXPECT_EQ(since_start(writes[3].at), 150ms);
}

TEST_F(InserterTest, NothingSelectedReadsAsEmptyAndRestoresTheClipboard) {
    // No hook is set, so the chord changes nothing and the empty text written beforehand is what
    // gets read. Without that write, the user's old clipboard would be returned as if it were
    // selected.
    EXPECT_EQ(inserter.get_selected_text(), "");

    EXPECT_THAT(keyboard->chord_names(), ElementsAre("copy"));
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
}

// A selection is read by copying it over the user's clipboard; what a snapshot could not
// save would be gone after that copy, so then nothing is copied and nothing is selected.
TEST_P(PartialSnapshot, SelectionIsNotCopiedOverAClipboardThatCouldNotBeSaved) {
    clipboard->fail_reads = GetParam().unreadable;
    clipboard->unreadable_formats = GetParam().formats_lost;
    // The hook would supply a selection if the chord were sent, so the empty result below comes
    // from the refusal to copy and not from an application that has nothing selected.
    keyboard->on_chord = [&](const std::string&) {
        clipboard->write_as_other_client({{"text/plain", "the selected words"}});
    };
    std::string selection = "unset";
    const std::string log = test::capture_stdout([&] { selection = inserter.get_selected_text(); });

    EXPECT_EQ(selection, "");
    EXPECT_TRUE(keyboard->chord_names().empty());
    // Not even the empty transient text is written, because that alone would destroy the content
    // that could not be saved. An incomplete snapshot is enough to stop, even when only the image
    // is lost.
    EXPECT_EQ(clipboard->writes().size(), 1u);  // only the user's own copy
    EXPECT_EQ(clipboard->formats(), USER_CLIPBOARD);
    EXPECT_THAT(log, ::testing::HasSubstr("[Selection] The clipboard could not be saved whole ("));
}

TEST_F(InserterTest, UndoSendsOnlyTheChord) {
    inserter.undo();

    EXPECT_THAT(keyboard->chord_names(), ElementsAre("undo"));
    EXPECT_EQ(clipboard->writes().size(), 1U);
    // Undo does not touch the clipboard, so it needs none of the pauses a paste makes for it.
    EXPECT_EQ(clock->elapsed(), 0ms);
}

TEST_F(InserterTest, PlainTextReadsAndWritesAreLastingAndPlain) {
    EXPECT_EQ(inserter.get_clipboard_content(), "what the user copied");

    inserter.set_clipboard_content("a drafted reply");

    // Text set this way is meant to stay, so it is written as "text" without the marker, and the
    // user's html and image go with the old content.
    EXPECT_EQ(clipboard->writes().back().kind, "text");
    EXPECT_EQ(clipboard->formats(), (std::map<std::string, std::string>{{"text/plain", "a drafted reply"}}));
    EXPECT_TRUE(keyboard->chords().empty());
}

struct LeadingSpaceCase {
    std::string text;
    bool add_leading_space;
    std::string pasted;
};

class LeadingSpaceTest : public ::testing::TestWithParam<LeadingSpaceCase> {};

// Builds its own fakes rather than using the inserter fixture, and reads the text during the
// chord, before it is taken off the clipboard again.
TEST_P(LeadingSpaceTest, PastedTextFollowsTheLeadingSpaceRule) {
    const auto& c = GetParam();
    auto clock = std::make_shared<VirtualClock>();
    auto keyboard = std::make_shared<FakeKeyboard>(clock);
    auto clipboard = std::make_shared<FakeClipboard>(clock);
    std::string pasted;
    keyboard->on_chord = [&](const std::string&) { pasted = clipboard->get_text(); };

    ClipboardTextInserter(keyboard, clipboard, clock).paste_text(c.text, c.add_leading_space);

    EXPECT_EQ(pasted, c.pasted);
}

// Only an ordinary space at the start counts as one already there. Text starting with a tab, a
// newline or a no-break space still gets a space in front, two spaces stay two, and empty text
// stays empty. The last two rows check that the bytes of UTF-8 characters pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingSpaceTest,
    ::testing::Values(LeadingSpaceCase{"hello", true, " hello"},
                      LeadingSpaceCase{" hello", true, " hello"},
                      LeadingSpaceCase{"  two", true, "  two"},
                      LeadingSpaceCase{"hello", false, "hello"},
                      LeadingSpaceCase{"", true, ""},
                      LeadingSpaceCase{"\thello", true, " \thello"},
                      LeadingSpaceCase{"\nhello", true, " \nhello"},
                      LeadingSpaceCase{"\xC2\xA0nbsp", true, " \xC2\xA0nbsp"},
                      LeadingSpaceCase{"\xC3\xA9t\xC3\xA9", true, " \xC3\xA9t\xC3\xA9"}));

}  // namespace
}  // namespace quillory
