#include "core/stores/history_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_desktop.h"
#include "support/capture_stdout.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using testing::HasSubstr;

const std::chrono::system_clock::time_point NOW = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};

class HistoryThread : public testing::Test {
protected:
    std::unique_ptr<HistoryService> make(HistoryStore::Options options = {}) {
        return std::make_unique<HistoryService>(HistoryService::Parts{
            file, [this](std::function<void()> work) { desktop->post_to_main(std::move(work)); },
            [this](const std::string& title, const std::string& message) {
                EXPECT_EQ(std::this_thread::get_id(), main_thread) << "reports arrive on the main thread";
                reports.emplace_back(title, message);
            },
            [] { return HistoryLimits{30, 1000}; }, [] { return NOW; }, options});
    }

    // Search and wait for the answer, which runs on this (the main) thread.
    std::vector<HistoryEntry> search(HistoryService& history, const std::string& query = "") {
        std::vector<HistoryEntry> entries;
        bool answered = false;
        history.search(query, 10000, [&](HistoryRead read) {
            EXPECT_EQ(std::this_thread::get_id(), main_thread) << "results arrive on the main thread";
            entries = std::move(read.entries);
            answered = true;
        });
        history.flush();
        desktop->run_posted();
        EXPECT_TRUE(answered);
        return entries;
    }

    static HistoryEntry entry(std::string text) { return {0, NOW, history_mode::DICTATION, "general", std::move(text)}; }

    ScratchDir dir;
    std::filesystem::path file = dir / "Quillory" / "history.sqlite";
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::pair<std::string, std::string>> reports;
};

// Many threads hand entries over while the main thread searches: every entry arrives once,
// and nothing of the database runs on the callers' threads.
TEST_F(HistoryThread, EntriesFromManyThreadsAllArriveWhileTheMainThreadSearches) {
    auto history = make();
    constexpr int THREADS = 4;
    constexpr int EACH = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&history, t] {
            for (int i = 0; i < EACH; ++i) history->add(entry("writer" + std::to_string(t) + " item" + std::to_string(i)));
        });
    }
    std::size_t seen = 0;
    for (int round = 0; round < 5; ++round) {
        const std::size_t now_seen = search(*history).size();
        EXPECT_GE(now_seen, seen);
        seen = now_seen;
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(search(*history).size(), std::size_t{THREADS * EACH});
    EXPECT_EQ(search(*history, "writer2 item1").size(), 11u);  // item1, item10..item19
    EXPECT_TRUE(reports.empty());
}

TEST_F(HistoryThread, EntriesStillQueuedAtExitAreKept) {
    {
        auto history = make();
        for (int i = 0; i < 30; ++i) history->add(entry("queued " + std::to_string(i)));
    }
    EXPECT_EQ(search(*make()).size(), 30u);
}

TEST_F(HistoryThread, ReadingNeverCreatesTheFile) {
    auto history = make();
    EXPECT_TRUE(search(*history, "anything").empty());
    bool removed = false;
    history->remove(1, [&](const HistoryOutcome&) { removed = true; });
    history->flush();
    desktop->run_posted();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HistoryThread, DamagedFileIsMovedAsideWithAClearMessageAndTheEntryGoesIntoTheFreshOne) {
    std::filesystem::create_directories(file.parent_path());
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs("this is not a database", out);
        std::fclose(out);
    }
    auto history = make();
    const std::string output = capture_stdout([&] {
        history->add(entry("after the damage"));
        history->flush();
    });
    desktop->run_posted();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "History Reset");
    EXPECT_THAT(reports[0].second, HasSubstr("could not be read"));
    EXPECT_THAT(reports[0].second, HasSubstr("history.sqlite.damaged-"));
    EXPECT_THAT(output, HasSubstr("[History] The history file could not be read and was moved to "));
    const auto entries = search(*history);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "after the damage");
}

TEST_F(HistoryThread, DatabaseHeldByAnotherProcessIsRetriedBrieflyThenReported) {
    { auto history = make(); history->add(entry("first")); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto history = make({std::chrono::milliseconds(100)});
    const std::string output = capture_stdout([&] {
        history->add(entry("while held"));
        history->flush();
    });
    desktop->run_posted();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "History Busy");
    EXPECT_THAT(output, HasSubstr("[History] "));

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    history->add(entry("once free"));
    const auto entries = search(*history);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "once free");
    EXPECT_EQ(entries[1].text, "first");
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace quillory::test
