#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/stores/history_entry.h"

struct sqlite3;

namespace quillory {

// What one history operation came to. The error sits beside the result, never in state
// read afterwards.
struct HistoryOutcome {
    enum class Status {
        ok,
        busy,     // another process held the database longer than the retry allowed
        damaged,  // the file turned out not to be a readable database
        failed,   // anything else (a full disk, a file that cannot be written)
    };
    Status status = Status::ok;
    std::string error;  // what went wrong, for the log

    bool ok() const { return status == Status::ok; }
};

struct HistoryRead {
    std::vector<HistoryEntry> entries;  // newest first
    HistoryOutcome outcome;
};

struct HistoryOpening {
    HistoryOutcome outcome;
    // Where a damaged or unreadable file was moved before a fresh one was started.
    std::optional<std::filesystem::path> moved_aside;
};

// The history in one SQLite file with a full-text index over the texts. Owner-only (600)
// from its creation, deleted texts overwritten on disk. Not thread-safe: one thread owns a
// store and makes every call (`HistoryService` is that thread). Never throws.
class HistoryStore {
public:
    struct Options {
        // How long an operation waits for a database another process holds.
        std::chrono::milliseconds busy_timeout{1500};
    };

    explicit HistoryStore(std::filesystem::path file);
    HistoryStore(std::filesystem::path file, Options options);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens the file, creating it (and its folder) when missing. A file that is not a
    // readable database is moved aside and a fresh one is started; a database another
    // process holds gives `busy` and stays closed, to be opened by a later call.
    HistoryOpening open();
    bool is_open() const { return _db != nullptr; }
    const std::filesystem::path& file() const { return _file; }

    // Stores `entry` (its id is ignored) and returns the id it got.
    std::optional<std::int64_t> add(const HistoryEntry& entry, HistoryOutcome& outcome);
    // Removes what is older than the age limit or beyond the newest `max_entries`; returns
    // how many entries went.
    std::size_t prune(std::chrono::system_clock::time_point now, const HistoryLimits& limits, HistoryOutcome& outcome);
    // The newest entries matching `query` (every word, each as the start of a word, any
    // letter case); an empty query matches everything.
    HistoryRead search(const std::string& query, std::size_t limit);
    HistoryOutcome remove(std::int64_t id);
    // Deletes every entry, and every copy of the file an earlier opening moved aside.
    HistoryOutcome clear();
    // Closes the database and deletes its file with its journal, and every copy moved aside:
    // nothing is left.
    HistoryOutcome erase_file();
    // Moves the file aside and starts a fresh one (after an operation found it damaged).
    HistoryOpening move_aside_and_restart();

private:
    struct DatabaseCloser {
        void operator()(sqlite3* db) const;
    };
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

    HistoryOutcome _open_and_check();
    HistoryOutcome _outcome(int code, const std::string& doing) const;
    HistoryOutcome _exec(const char* sql, const std::string& doing);
    HistoryOutcome _remove_damaged_copies();
    HistoryOutcome _compact_index();

    std::filesystem::path _file;
    Options _options;
    Database _db;
};

}  // namespace quillory
