/*
 * Exercises the SQLite-backed dictation history through its public calls and, where it matters,
 * through the bytes and permissions of the file on disk. Most tests open a store on the fixture's
 * path, add entries at times counted from a fixed T0 and compare the texts a search returns,
 * newest first. A store has to be opened before entries are added or searched, and tests that
 * damage or reopen the file first let the earlier store go out of scope. The failure tests
 * separate three outcomes: a damaged file is moved aside, a locked one is reported busy, and a
 * lack of space or descriptors is a plain failure.
 */
#include "core/stores/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_guards.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::file_mode;
using testing::ElementsAre;
using testing::IsEmpty;
using Status = HistoryOutcome::Status;

// Midnight UTC on a fixed day, so results do not depend on the clock and times can be compared for
// equality after a round trip through the database.
const std::chrono::system_clock::time_point T0 = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};

// Paths are built from `dir`, which therefore has to be declared first. The helpers check outcomes
// themselves, so a test calls the store directly when it expects a failure.
class History : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path file = dir / "Quillory" / "history.sqlite";

    // A store on `file`, opened.
    std::unique_ptr<HistoryStore> opened() {
        auto store = std::make_unique<HistoryStore>(file);
        const auto opening = store->open();
        // EXPECT rather than ASSERT: GoogleTest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(opening.outcome.ok()) << opening.outcome.error;
        return store;
    }

    static std::int64_t add(HistoryStore& store, const std::string& text,
                            std::chrono::system_clock::time_point time = T0, const std::string& mode = "dictation") {
        HistoryOutcome outcome;
        // The 0 stands in the id field of an entry not stored yet; the id to use for later calls
        // is the one returned. On failure the helper gives -1 after recording the error.
        const auto id = store.add({0, time, mode, "general", text}, outcome);
        EXPECT_TRUE(outcome.ok()) << outcome.error;
        return id.value_or(-1);
    }

    // The default query lists all entries, up to the limit of 100, which is more than any test
    // here adds.
    static std::vector<std::string> texts(HistoryStore& store, const std::string& query = "") {
        const HistoryRead read = store.search(query, 100);
        EXPECT_TRUE(read.outcome.ok()) << read.outcome.error;
        std::vector<std::string> result;
        for (const auto& entry : read.entries) result.push_back(entry.text);
        return result;
    }
};

TEST_F(History, KeepsEveryFieldAndListsNewestFirstAcrossReopening) {
    {
        // A umask of 0 removes no permission bits, so the modes checked below, 0600 for the file
        // and 0700 for its folder, must be set by the store and not inherited from the
        // environment.
        const test::UmaskGuard permissive(0);
        auto owner = opened();
    HistoryStore& store = *owner;
        add(store, "first words", T0, "dictation");
        add(store, "second words", T0 + 1min, "command");
        // Same time as the entry before it, so time alone cannot order the two; the later addition
        // must be listed first.
        add(store, "same minute, added later", T0 + 1min, "friendly");
        EXPECT_EQ(file_mode(file), 0600u);
        EXPECT_EQ(file_mode(file.parent_path()), 0700u);
    }
    auto owner = opened();
    HistoryStore& store = *owner;
    const HistoryRead read = store.search("", 100);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].text, "same minute, added later");
    EXPECT_EQ(read.entries[0].mode, "friendly");
    EXPECT_EQ(read.entries[1].time, T0 + 1min);
    // The id is copied from the result because its value is not fixed by the test; the other
    // fields must match exactly.
    EXPECT_EQ(read.entries[2], (HistoryEntry{read.entries[2].id, T0, "dictation", "general", "first words"}));
    EXPECT_EQ(store.search("", 2).entries.size(), 2u);
    EXPECT_EQ(file_mode(file), 0600u);
}

TEST_F(History, SearchMatchesEveryWordAsTheStartOfAWordInAnyCase) {
    auto owner = opened();
    HistoryStore& store = *owner;
    add(store, "Meeting with Zoë about the café menu", T0);
    add(store, "Straße und Grüße aus München", T0 + 1s);
    add(store, "please review the quarterly report", T0 + 2s);
    add(store, "東京 weather report", T0 + 3s);
    add(store, "she said \"quote\" twice", T0 + 4s);

    // Expected texts are in result order, newest first: "rep" finds the entry at T0 + 3s before
    // the one at T0 + 2s.
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // All words of a query must match, each as a prefix: "report quart" leaves out the Tokyo
    // entry, which has "report" but no word starting with "quart". Accents are folded, so "cafe"
    // finds "café". Quotes, brackets and operators such as AND must reach the index as plain text;
    // taken as full-text query syntax they could raise an error, which texts() would report.
    const std::vector<Case> cases{
        {"rep", {"東京 weather report", "please review the quarterly report"}},
        {"report quart", {"please review the quarterly report"}},
        {"port", {}},  // inside a word, not its start
        {"  MEET  zo ", {"Meeting with Zoë about the café menu"}},
        {"zoë", {"Meeting with Zoë about the café menu"}},
        {"CAFÉ", {"Meeting with Zoë about the café menu"}},
        {"cafe", {"Meeting with Zoë about the café menu"}},
        {"straße grü", {"Straße und Grüße aus München"}},
        {"münch", {"Straße und Grüße aus München"}},
        {"東京", {"東京 weather report"}},
        {"\"quote", {"she said \"quote\" twice"}},
        {"AND OR NOT", {}},  // words, not query syntax
        {"!!", {}},
        {"(report", {"東京 weather report", "please review the quarterly report"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(store, c.query), c.expected) << "query: " << c.query;
}

TEST_F(History, RetentionRemovesWhatIsTooOldAndWhatIsBeyondTheNewest) {
    struct Case {
        const char* name;
        HistoryLimits limits;
        std::vector<std::string> kept;
        std::size_t removed;
    };
    // Entries 40, 31, 29 and 1 days before "now", added out of order.
    const auto now = T0 + std::chrono::days{60};
    // The limits are a maximum age in days and a maximum count. With {30, 1} the age limit removes
    // the entries of 40 and 31 days and the count limit then removes the one of 29, three in all.
    // In each case kept and removed add up to the four entries added.
    const std::vector<Case> cases{
        {"age only", {30, 1000}, {"1 day", "29 days"}, 2},
        {"count only", {365, 3}, {"1 day", "29 days", "31 days"}, 1},
        {"both", {30, 1}, {"1 day"}, 3},
        {"nothing to do", {365, 1000}, {"1 day", "29 days", "31 days", "40 days"}, 0},
    };
    for (const auto& c : cases) {
        // Each case needs an empty history; the store of the previous round was destroyed at the
        // end of its iteration, so the file is no longer in use.
        std::filesystem::remove(file);
        auto owner = opened();
    HistoryStore& store = *owner;
        add(store, "29 days", now - std::chrono::days{29});
        add(store, "40 days", now - std::chrono::days{40});
        add(store, "1 day", now - std::chrono::days{1});
        add(store, "31 days", now - std::chrono::days{31});
        HistoryOutcome outcome;
        EXPECT_EQ(store.prune(now, c.limits, outcome), c.removed) << c.name;
        EXPECT_TRUE(outcome.ok()) << outcome.error;
        EXPECT_EQ(texts(store), c.kept) << c.name;
        // The index forgets the removed texts too.
        EXPECT_EQ(texts(store, "40").empty(), c.limits.max_age_days < 40 || c.limits.max_entries < 4) << c.name;
    }
}

TEST_F(History, DeleteAndClearLeaveNoTraceOfTheTextInTheFile) {
    auto owner = opened();
    HistoryStore& store = *owner;
    const auto secret = add(store, "zanzibar password hunter2");
    add(store, "ordinary note");
    ASSERT_TRUE(store.remove(secret).ok());
    EXPECT_THAT(texts(store), ElementsAre("ordinary note"));
    EXPECT_THAT(texts(store, "zanzibar"), IsEmpty());
    EXPECT_TRUE(store.remove(12345).ok());  // nothing to delete is no failure
    // SQLite by default only marks the space of deleted rows as free and leaves their bytes in the
    // file. Searching the raw bytes shows that the text is really gone, while the store is still
    // open.
    EXPECT_EQ(test::read_file(file).find("hunter2"), std::string::npos);

    add(store, "another private line");
    ASSERT_TRUE(store.clear().ok());
    EXPECT_THAT(texts(store), IsEmpty());
    EXPECT_THAT(texts(store, "ordinary"), IsEmpty());
    const std::string bytes = test::read_file(file);
    // The word must be gone from the search index as well as from the table, since both live in
    // this file.
    EXPECT_EQ(bytes.find("ordinary"), std::string::npos);
    EXPECT_EQ(bytes.find("another private"), std::string::npos);
    add(store, "after clearing");
    EXPECT_THAT(texts(store), ElementsAre("after clearing"));
    EXPECT_EQ(file_mode(file), 0600u);

    // Erasing works on a store that is still open and has just been written to.
    ASSERT_TRUE(store.erase_file().ok());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(History, DamagedOrUnreadableFileIsMovedAsideAndAFreshOneStarts) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
    };
    const std::vector<Case> cases{
        {"text instead of a database", [](const std::filesystem::path& f) { test::write_file(f, "not a database at all\n"); }},
        {"cut short",
         [](const std::filesystem::path& f) {
             // Keeps the first 4196 bytes. The twelve entries alone hold over 9600 bytes of text,
             // so the cut is certain to lose data while the start of the file stays intact.
             const std::string bytes = test::read_file(f);
             test::write_file(f, bytes.substr(0, 4096 + 100));
         }},
        {"pages overwritten",
         [](const std::filesystem::path& f) {
             std::string bytes = test::read_file(f);
             // The first 4096 bytes, with SQLite's 100-byte header, are left alone, so the file
             // still looks like a database and the damage shows only when the later pages are
             // examined.
             for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0x5a);
             test::write_file(f, bytes);
         }},
        {"a folder in its place",
         [](const std::filesystem::path& f) {
             // The file has to go first, because a folder cannot be created under a name already
             // in use. The inner folder makes this one non-empty, so a plain remove would not get
             // rid of it.
             std::filesystem::remove(f);
             std::filesystem::create_directories(f / "inside");
         }},
    };
    for (const auto& c : cases) {
        // Removes the whole folder, not just the database, so that copies moved aside in an
        // earlier case cannot affect this one.
        std::filesystem::remove_all(file.parent_path());
        {
            auto owner = opened();
    HistoryStore& store = *owner;
            // The long texts spread the data well past the first 4096 bytes, which the two cases
            // that alter the file's bytes need. The store is closed at the end of this block,
            // before the damage is done.
            for (int i = 0; i < 12; ++i) add(store, "entry number " + std::to_string(i) + std::string(800, 'x'));
        }
        c.damage(file);
        // Stays empty for the folder case, which has no bytes to compare; the check further down
        // is skipped then.
        const std::string damaged_bytes = std::filesystem::is_regular_file(file) ? test::read_file(file) : "";

        HistoryStore store(file);
        const HistoryOpening opening = store.open();
        EXPECT_TRUE(opening.outcome.ok()) << c.name << ": " << opening.outcome.error;
        ASSERT_TRUE(opening.moved_aside.has_value()) << c.name;
        EXPECT_EQ(opening.moved_aside->parent_path(), file.parent_path());
        EXPECT_THAT(opening.moved_aside->filename().string(), testing::StartsWith("history.sqlite.damaged-"));
        if (!damaged_bytes.empty()) {
            // Moving aside must preserve the damaged bytes exactly, without any attempt at repair
            // changing them.
            EXPECT_EQ(test::read_file(*opening.moved_aside), damaged_bytes) << c.name;
        }
        EXPECT_THAT(texts(store), IsEmpty()) << c.name;
        add(store, "fresh start");
        EXPECT_THAT(texts(store, "fresh"), ElementsAre("fresh start")) << c.name;
        EXPECT_EQ(file_mode(file), 0600u) << c.name;
    }
}

TEST_F(History, HealthyFileIsNotMovedAside) {
    { auto owner = opened();
    HistoryStore& store = *owner; add(store, "kept"); }
    HistoryStore store(file);
    const HistoryOpening opening = store.open();
    EXPECT_FALSE(opening.moved_aside.has_value());
    EXPECT_THAT(texts(store), ElementsAre("kept"));
}

// Another process (here another connection) holding the database: the store waits its
// short while, then says the history is busy, and works again once the other lets go.
TEST_F(History, DatabaseHeldElsewhereIsBusyAfterABriefRetryThenWorksAgain) {
    { auto owner = opened();
    HistoryStore& store = *owner; add(store, "before"); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would take none until the first statement
    // that needs it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    HistoryStore store(file, {std::chrono::milliseconds(200)});
    const auto start = std::chrono::steady_clock::now();
    const HistoryOpening opening = store.open();
    EXPECT_EQ(opening.outcome.status, Status::busy) << opening.outcome.error;
    // The wait is set to 200 ms; the check asks for 150 to leave room for timing differences, yet
    // still fails if the store gives up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_FALSE(opening.moved_aside.has_value()) << "a busy database is not damage";
    EXPECT_TRUE(std::filesystem::exists(file));

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The same object is opened again: a busy opening must leave it able to retry.
    ASSERT_TRUE(store.open().outcome.ok());
    // Now the lock arrives after a successful opening, so it is the write itself that has to
    // report busy.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    HistoryOutcome outcome;
    EXPECT_FALSE(store.add({0, T0, "dictation", "general", "while held"}, outcome).has_value());
    EXPECT_EQ(outcome.status, Status::busy);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    add(store, "after");
    // "while held" is missing because a refused entry is not queued for later.
    EXPECT_THAT(texts(store), ElementsAre("after", "before"));
}

TEST_F(History, FullDiskFailsTheEntryAndKeepsWhatWasThere) {
    auto owner = opened();
    HistoryStore& store = *owner;
    add(store, "already kept");
    {
        // The limit equals the file's present size, so the database cannot grow, and the
        // 65,536-byte text cannot fit into what is there.
        const test::FileSizeLimit full(std::filesystem::file_size(file));
        HistoryOutcome outcome;
        const auto id = store.add({0, T0, "dictation", "general", std::string(64 * 1024, 'y')}, outcome);
        EXPECT_FALSE(id.has_value());
        EXPECT_EQ(outcome.status, Status::failed) << outcome.error;
        EXPECT_FALSE(outcome.error.empty());
    }
    EXPECT_THAT(texts(store), ElementsAre("already kept"));
    // Uses the same open store, so the failed write must not leave a transaction or lock behind
    // that blocks the next one.
    add(store, "room again");
    EXPECT_THAT(texts(store), ElementsAre("room again", "already kept"));
}

// Running out of descriptors makes SQLite fail with SQLITE_CANTOPEN (its journal cannot be
// opened). That says nothing about the file: the entry fails, the file stays where it is and
// keeps every entry, and the next opening finds it healthy.
TEST_F(History, NoDescriptorLeftFailsTheEntryWithoutTakingTheFileForDamaged) {
    {
        auto owner = opened();
        HistoryStore& store = *owner;
        add(store, "already kept");
        {
            // The store was opened before this guard, so its database is already open and only
            // further descriptors, such as the journal's, are unavailable.
            const test::NoFreeDescriptors none_left;
            HistoryOutcome outcome;
            const auto id = store.add({0, T0, "dictation", "general", "while out of descriptors"}, outcome);
            EXPECT_FALSE(id.has_value());
            EXPECT_EQ(outcome.status, Status::failed) << outcome.error;
        }
        add(store, "descriptors again");
        EXPECT_THAT(texts(store), ElementsAre("descriptors again", "already kept"));
    }
    HistoryStore store(file);
    const HistoryOpening opening = store.open();
    EXPECT_TRUE(opening.outcome.ok()) << opening.outcome.error;
    EXPECT_FALSE(opening.moved_aside.has_value());
    EXPECT_THAT(texts(store), ElementsAre("descriptors again", "already kept"));
}

// Out of descriptors at the opening itself: a failure, not damage.
TEST_F(History, NoDescriptorLeftAtTheOpeningLeavesTheFileInPlace) {
    { auto owner = opened(); add(*owner, "kept"); }
    // Constructed outside the guard but not opened yet, so the first attempt to open happens with
    // no descriptor free and the second, on the same object, after the guard has ended.
    HistoryStore store(file);
    {
        const test::NoFreeDescriptors none_left;
        const HistoryOpening opening = store.open();
        EXPECT_EQ(opening.outcome.status, Status::failed) << opening.outcome.error;
        EXPECT_FALSE(opening.moved_aside.has_value());
    }
    const HistoryOpening opening = store.open();
    EXPECT_TRUE(opening.outcome.ok()) << opening.outcome.error;
    EXPECT_FALSE(opening.moved_aside.has_value());
    EXPECT_THAT(texts(store), ElementsAre("kept"));
}

// The copies an opening moved aside hold old texts: "Clear All" and "Delete History" take
// them (and their journals) too. Other files beside the history, and a folder that was moved
// aside, stay.
TEST_F(History, ClearingAndDeletingTakeTheCopiesMovedAside) {
    struct Case {
        const char* name;
        // Both ways of clearing go through one signature so that they can be held to the same
        // expectations.
        std::function<HistoryOutcome(HistoryStore&)> clear;
    };
    const std::vector<Case> cases{
        {"clear", [](HistoryStore& store) { return store.clear(); }},
        {"erase the file", [](HistoryStore& store) { return store.erase_file(); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(file.parent_path());
        { auto owner = opened(); add(*owner, "secret from before the damage"); }
        // Overwritten after the first store is closed; the opening below then finds damage and
        // creates the copy this test is about.
        test::write_file(file, "not a database\n");
        HistoryStore store(file);
        const HistoryOpening opening = store.open();
        ASSERT_TRUE(opening.moved_aside.has_value()) << c.name;
        const std::filesystem::path aside = *opening.moved_aside;
        test::write_file(aside.string() + "-journal", "old journal");
        // Carries the same prefix as a real copy, so a cleanup that went by name alone would take
        // it; being a folder is what must save it.
        const std::filesystem::path folder_aside = file.parent_path() / "history.sqlite.damaged-20260101-000000";
        std::filesystem::create_directories(folder_aside / "inside");
        // Shares "history.sqlite." with the copies but not "damaged-", so a cleanup matching too
        // short a prefix would delete it.
        const std::filesystem::path neighbour = file.parent_path() / "history.sqlite.notes";
        test::write_file(neighbour, "not ours to delete");

        const HistoryOutcome outcome = c.clear(store);
        // The folder left in place must not turn the result into a failure.
        EXPECT_TRUE(outcome.ok()) << c.name << ": " << outcome.error;
        EXPECT_FALSE(std::filesystem::exists(aside)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(aside.string() + "-journal")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(folder_aside / "inside")) << c.name;
        EXPECT_EQ(test::read_file(neighbour), "not ours to delete") << c.name;
    }
}

}  // namespace
}  // namespace quillory
