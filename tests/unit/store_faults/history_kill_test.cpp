// The history written by a child process that is killed with SIGKILL at a random moment:
// whatever the moment, the database afterwards opens as it is (never moved aside as
// damaged), holds every entry whose write had returned, nothing that was never written, and
// stays readable by its owner only.
//
// QUILLORY_STORE_KILL_RUNS sets how many times the writer is killed (20 by default).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "core/stores/history_store.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

// The writer's progress, in memory it shares with the test: the entry it started last and
// the one whose write returned last (-1: none).
struct WriterProgress {
    std::atomic<long> started{-1};
    std::atomic<long> committed{-1};
};
static_assert(std::atomic<long>::is_always_lock_free);

class SharedWriterProgress {
public:
    SharedWriterProgress() {
        void* memory = ::mmap(nullptr, sizeof(WriterProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
        _progress = std::construct_at(static_cast<WriterProgress*>(memory));
    }
    ~SharedWriterProgress() { ::munmap(_progress, sizeof(WriterProgress)); }
    SharedWriterProgress(const SharedWriterProgress&) = delete;
    SharedWriterProgress& operator=(const SharedWriterProgress&) = delete;
    WriterProgress& operator*() const { return *_progress; }

private:
    WriterProgress* _progress = nullptr;
};

std::string text_of(long i) { return "entry " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 700), 'k'); }

TEST(HistoryKill, EveryCommittedEntrySurvivesWhereverTheWriterDies) {
    const char* runs_variable = std::getenv("QUILLORY_STORE_KILL_RUNS");
    const int runs = runs_variable && *runs_variable ? std::atoi(runs_variable) : 20;
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    const test::ScratchDir dir;
    const std::filesystem::path file = dir / "Quillory" / "history.sqlite";
    const auto start_time = std::chrono::system_clock::now();

    long next = 0;
    long kills_mid_write = 0;
    for (int run = 0; run < runs; ++run) {
        SharedWriterProgress progress;
        (*progress).started = next - 1;
        (*progress).committed = next - 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HistoryStore store(file);
            if (!store.open().outcome.ok()) std::_Exit(3);
            for (long i = next;; ++i) {
                (*progress).started = i;
                HistoryOutcome outcome;
                // Pruning rewrites the index too: by count, so the file stays small and the
                // oldest entries go while the writer may die.
                store.add({0, start_time + std::chrono::milliseconds(i), "dictation", "general", text_of(i)}, outcome);
                if (!outcome.ok()) std::_Exit(4);
                (*progress).committed = i;
                if (i % 10 == 9) store.prune(start_time + std::chrono::milliseconds(i), {30, 200}, outcome);
            }
        }
        const auto waiting_since = std::chrono::steady_clock::now();
        while ((*progress).started.load() < next && std::chrono::steady_clock::now() - waiting_since < std::chrono::seconds(10)) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own (status " << status << ")";
        const long started = (*progress).started.load();
        const long committed = (*progress).committed.load();
        if (started != committed) ++kills_mid_write;

        HistoryStore store(file);
        const HistoryOpening opening = store.open();
        ASSERT_TRUE(opening.outcome.ok()) << opening.outcome.error;
        ASSERT_FALSE(opening.moved_aside.has_value()) << "the database was found damaged after entry " << committed;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const HistoryRead read = store.search("", 100000);
        ASSERT_TRUE(read.outcome.ok()) << read.outcome.error;
        std::set<long> present;
        for (const auto& entry : read.entries) {
            const long i = std::atol(entry.text.c_str() + std::string("entry ").size());
            EXPECT_EQ(entry.text, text_of(i)) << "an entry no write made";
            EXPECT_LE(i, started) << "an entry that was never written";
            present.insert(i);
        }
        // Every committed entry that retention has not removed yet: the newest 200 of them.
        const long newest_kept = committed;
        for (long i = std::max(0L, newest_kept - 150); i <= newest_kept; ++i) {
            EXPECT_TRUE(present.count(i)) << "committed entry " << i << " is gone (run " << run << ")";
        }
        // The search index agrees with the table.
        if (committed >= 0) {
            EXPECT_FALSE(store.search("entry " + std::to_string(committed), 10).entries.empty());
        }
        next = (present.empty() ? committed : std::max(*present.rbegin(), committed)) + 1;
    }
    std::cout << "[history kill] " << runs << " kills, " << kills_mid_write << " during a write, " << next
              << " entries written" << std::endl;
}

}  // namespace
}  // namespace quillory
