#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/stores/history_store.h"

namespace quillory {

// The one owner of the history's database connection: a thread of its own runs every read
// and write in the order asked, so no caller ever waits on the database. Results and
// problems go back through `post_to_main`, to run on the main thread.
class HistoryService {
public:
    using MainThreadPoster = std::function<void(std::function<void()>)>;
    // Main thread: a problem the user should hear of (a file moved aside, a database held
    // by another process). Failures that lose only an entry (a full disk) are logged.
    using ProblemReporter = std::function<void(const std::string& title, const std::string& message)>;

    struct Parts {
        std::filesystem::path file;
        MainThreadPoster post_to_main;
        ProblemReporter report;
        // Read on the history's thread after each entry and after opening.
        std::function<HistoryLimits()> limits = [] { return HistoryLimits{}; };
        std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
        HistoryStore::Options store_options{};
    };

    explicit HistoryService(Parts parts);
    // Runs what is still queued (no entry is dropped at exit), then closes the database.
    ~HistoryService();
    HistoryService(const HistoryService&) = delete;
    HistoryService& operator=(const HistoryService&) = delete;

    // Any thread. The results arrive on the main thread.
    // Keeps `entry`, stamped with the time it is handed over (its id and time are ignored).
    void add(HistoryEntry entry);
    // The newest `limit` entries matching `query` (see HistoryStore::search).
    void search(std::string query, std::size_t limit, std::function<void(HistoryRead)> on_result);
    void remove(std::int64_t id, std::function<void(HistoryOutcome)> done);
    void clear(std::function<void(HistoryOutcome)> done);
    // Deletes the database file itself; a later entry starts a new one.
    void erase(std::function<void(HistoryOutcome)> done);
    // Waits until everything asked so far has run. Never on the main thread of the app.
    void flush();

    const std::filesystem::path& file() const { return _parts.file; }

private:
    void _enqueue(std::function<void()> task);
    void _run();
    // Opens the database when it is closed; without `create`, a missing file stays missing.
    bool _ready(bool create);
    void _after_opening(const HistoryOpening& opening);
    void _prune();
    void _report(const std::string& title, const std::string& message);
    template <typename Result>
    void _answer(std::function<void(Result)> callback, Result result);

    Parts _parts;
    HistoryStore _store;  // touched by the history's thread only

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    bool _stopping = false;
    std::thread _thread;  // last: starts once everything above exists
};

}  // namespace quillory
