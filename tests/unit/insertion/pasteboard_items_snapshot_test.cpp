/*
 * Checks how a pasteboard with several items is saved within a limit on time and on bytes.
 * ScriptedPasteboard plays the owner: it advances a virtual clock by a scripted delay when its
 * items are listed or a type is read, so slow owners are tested without waiting. The table
 * compares the saved items and the message about what is missing, and the last test checks the
 * order of the reads. That order matters because both limits are used up as reading goes on.
 */
#include "core/insertion/pasteboard_items_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/virtual_clock.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;

// One type of a scripted pasteboard item: its data (absent: the owner hands over none) and
// how long the owner takes to hand it over.
struct OfferedType {
    std::string type;
    // Absent data and late data are separate failures with messages of their own.
    std::optional<std::string> data;
    std::chrono::milliseconds delay{0};
};
using OfferedItem = std::vector<OfferedType>;

class ScriptedPasteboard final : public PasteboardItems {
public:
    // Keeps a reference to the clock, so the clock must outlive the pasteboard. It has to be the
    // clock given to the snapshot as well, or the delays would not count against its time limit.
    ScriptedPasteboard(std::vector<OfferedItem> items, std::chrono::milliseconds list_delay, test::VirtualClock& clock)
        : _items(std::move(items)), _list_delay(list_delay), _clock(clock) {}

    std::vector<std::vector<std::string>> item_types() override {
        _clock.advance(_list_delay);
        std::vector<std::vector<std::string>> types;
        for (const auto& item : _items) {
            types.emplace_back();
            for (const auto& offered : item) types.back().push_back(offered.type);
        }
        return types;
    }
    std::optional<std::string> data(std::size_t item, const std::string& type) override {
        // Noted before the lookup, so a read that gives no data is recorded too.
        reads.push_back(type);
        // An item index beyond the scripted list throws from at(), which fails the test.
        for (const auto& offered : _items.at(item)) {
            if (offered.type != type) continue;
            _clock.advance(offered.delay);
            return offered.data;
        }
        return std::nullopt;
    }

    std::vector<std::string> reads;

private:
    std::vector<OfferedItem> _items;
    std::chrono::milliseconds _list_delay;
    test::VirtualClock& _clock;
};

const std::string TEXT = "public.utf8-plain-text";
const std::string RTF = "public.rtf";
const std::string PNG = "public.png";
const std::string TIFF = "public.tiff";
const std::string PRIVATE = "com.example.editor.private";

struct SnapshotCase {
    std::string name;
    std::vector<OfferedItem> offered;
    std::size_t budget_bytes;
    std::vector<ClipboardItem> expected;
    // Names only the first thing that was missed. When the time runs out on item 1, for example,
    // the unread type of item 2 is not mentioned.
    std::string shortfall;  // empty: the snapshot is complete
    std::chrono::milliseconds list_delay{0};
};

std::ostream& operator<<(std::ostream& os, const SnapshotCase& c) { return os << c.name; }

class PasteboardItemsSnapshot : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(PasteboardItemsSnapshot, KeepsWhatFitsTheBudget) {
    const auto& c = GetParam();
    test::VirtualClock clock;
    ScriptedPasteboard pasteboard(c.offered, c.list_delay, clock);
    // The limits are 750 ms, the same for each case, and the byte count of the case. Delays of 760
    // and 800 ms are therefore just too long.
    const ClipboardSnapshot saved = snapshot_pasteboard_items(pasteboard, {750ms, c.budget_bytes}, clock);
    EXPECT_EQ(saved.items, c.expected);
    EXPECT_TRUE(saved.formats.empty());
    // The flag and the message have to agree: a snapshot is complete exactly when its shortfall is
    // empty.
    EXPECT_EQ(saved.complete, c.shortfall.empty());
    EXPECT_EQ(saved.shortfall, c.shortfall);
}

// Bytes are counted over what is kept. With a limit of 10, "hello" takes 5, the 20-byte png does
// not fit and is skipped, and "abc" still fits at 8. Data that arrives after the time limit is
// dropped even though it was handed over, as with the text that takes 760 ms. Messages number
// items from 1 as they were offered, and an item left with no types is removed from the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteboardItemsSnapshot,
    ::testing::Values(
        SnapshotCase{"SeveralItemsKeepEveryTypeInTheOwnersOrder",
                     {{{RTF, "{\\rtf1 hi}"}, {TEXT, "hi"}, {PRIVATE, "\x01\x02"}}, {{PNG, "png"}, {TIFF, "tiff"}}},
                     1024,
                     {ClipboardItem{{{RTF, "{\\rtf1 hi}"}, {TEXT, "hi"}, {PRIVATE, "\x01\x02"}}},
                      ClipboardItem{{{PNG, "png"}, {TIFF, "tiff"}}}},
                     ""},
        SnapshotCase{"EmptyPasteboardIsCompleteAndEmpty", {}, 1024, {}, ""},
        SnapshotCase{"TextIsReadBeforeASlowPrivateType",
                     {{{PRIVATE, "late", 800ms}, {TEXT, "hi"}}},
                     1024,
                     {ClipboardItem{{{TEXT, "hi"}}}},
                     "the pasteboard did not hand over " + PRIVATE + " of item 1 in time"},
        SnapshotCase{"NothingIsReadAfterTheTimeIsUp",
                     {{{TEXT, "hi", 760ms}}, {{PRIVATE, "never read"}}},
                     1024,
                     {},
                     "the pasteboard did not hand over " + TEXT + " of item 1 in time"},
        SnapshotCase{"TypeOverTheByteBudgetIsLeftOutSmallerOnesStay",
                     {{{TEXT, "hello"}, {PNG, std::string(20, 'p')}, {PRIVATE, "abc"}}},
                     10,
                     {ClipboardItem{{{TEXT, "hello"}, {PRIVATE, "abc"}}}},
                     PNG + " of item 1 is larger than the 10 bytes kept"},
        SnapshotCase{"PngIsReadBeforeOtherImages",
                     {{{TIFF, std::string(20, 't')}, {PNG, std::string(20, 'p')}}},
                     25,
                     {ClipboardItem{{{PNG, std::string(20, 'p')}}}},
                     TIFF + " of item 1 is larger than the 25 bytes kept"},
        SnapshotCase{"TypeWithoutDataIsLeftOutAndAnEmptiedItemDropped",
                     {{{TEXT, "one"}}, {{PRIVATE, std::nullopt}}, {{TEXT, "three"}}},
                     1024,
                     {ClipboardItem{{{TEXT, "one"}}}, ClipboardItem{{{TEXT, "three"}}}},
                     "the pasteboard handed over no data for " + PRIVATE + " of item 2"},
        SnapshotCase{"LateListingKeepsNothing", {{{TEXT, "hi"}}}, 1024, {}, "the pasteboard did not list its items in time",
                     800ms}),
    [](const auto& param_info) { return param_info.param.name; });

// The order runs across items, not item by item: both texts of item 2 are read before the images
// of item 1, and png comes before tiff. The saved items still keep the owner's order, as the first
// case of the table shows.
TEST(PasteboardItemsSnapshotOrder, PlainTextOfEveryItemFirstThenOtherTextThenImagesThenTheRest) {
    test::VirtualClock clock;
    ScriptedPasteboard pasteboard({{{PRIVATE, "x"}, {TIFF, "t"}, {PNG, "p"}}, {{RTF, "r"}, {TEXT, "a"}}}, 0ms, clock);
    snapshot_pasteboard_items(pasteboard, {}, clock);
    EXPECT_THAT(pasteboard.reads, ::testing::ElementsAre(TEXT, RTF, PNG, TIFF, PRIVATE));
}

}  // namespace
}  // namespace quillory
