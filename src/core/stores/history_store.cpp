/*
 * Keeps the history entries in one SQLite table, with a full-text index that triggers update on
 * each insert and delete. `open()` runs `_open_and_check()` and, on a `damaged` outcome, renames
 * the file and tries once more on a fresh one. Adding, pruning, searching, removing and clearing
 * need that open handle and report `failed` without it. SQLite result codes become a
 * `HistoryOutcome` in `_outcome()`, while file system errors are turned into one where they occur.
 * Deletions finish by compacting the index, so that removed words leave the file as well as
 * removed rows.
 */
#include "core/stores/history_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace quillory {
namespace {

namespace fs = std::filesystem;
using Status = HistoryOutcome::Status;

// Runs at each opening, hence the IF NOT EXISTS clauses. The index reads its text from `entries`
// instead of keeping a copy, so the triggers must keep both in step, and the 'delete' command
// needs the old text to find which words to take out. Rows are inserted and deleted here but not
// updated; an UPDATE of `text` would need a trigger of its own.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS entries(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time_ms INTEGER NOT NULL,
    mode TEXT NOT NULL,
    app TEXT NOT NULL,
    text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS entries_by_time ON entries(time_ms);
CREATE VIRTUAL TABLE IF NOT EXISTS entries_text USING fts5(
    text, content='entries', content_rowid='id', tokenize='unicode61 remove_diacritics 2');
CREATE TRIGGER IF NOT EXISTS entries_added AFTER INSERT ON entries BEGIN
    INSERT INTO entries_text(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER IF NOT EXISTS entries_removed AFTER DELETE ON entries BEGIN
    INSERT INTO entries_text(entries_text, rowid, text) VALUES ('delete', old.id, old.text);
END;
PRAGMA user_version = 1;
)sql";

// The files SQLite may keep beside the database.
constexpr const char* COMPANION_SUFFIXES[] = {"-journal", "-wal", "-shm"};

// Owns one prepared statement for the length of a scope. When preparing fails the pointer stays
// null and `prepared()` holds the reason, so callers look at that code before they trust a step.
// Parameter indexes start at 1, column indexes at 0.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { _code = sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr); }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepared() const { return _code; }
    sqlite3_stmt* get() const { return _statement; }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(_statement, index, value); }
    void bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the
        // call.
        sqlite3_bind_text(_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(_statement); }
    std::string text(int column) const {
        // The text is fetched before its length, because sqlite3_column_bytes then counts the
        // UTF-8 form just produced. A NULL column gives an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(_statement, column))) : std::string();
    }

private:
    sqlite3_stmt* _statement = nullptr;
    int _code = SQLITE_OK;
};

// Cuts fractions of a millisecond off, so a time read back through `from_ms` can be slightly
// earlier than the one stored.
std::int64_t to_ms(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point from_ms(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The user's words as a full-text query: each word a quoted phrase matched as the start
// of a word, all of them required. Quotes inside a word are doubled, so no typed text is
// read as query syntax.
std::string prefix_query(const std::string& typed) {
    // Typing say "hi gives "say"* """hi"*: the space between the phrases means AND, and the star
    // allows longer words. Blank input gives an empty query, which `search` takes as a request for
    // the newest entries without a filter.
    std::string query;
    std::size_t i = 0;
    while (i < typed.size()) {
        while (i < typed.size() && is_space(typed[i])) ++i;
        const std::size_t start = i;
        while (i < typed.size() && !is_space(typed[i])) ++i;
        // Reached after trailing spaces, where no word is left to quote.
        if (start == i) break;
        std::string word;
        for (std::size_t k = start; k < i; ++k) {
            word += typed[k];
            if (typed[k] == '"') word += '"';
        }
        if (!query.empty()) query += ' ';
        query += '"' + word + "\"*";
    }
    return query;
}

// A name beside `file` that nothing holds yet: "history.sqlite.damaged-20261217-153000".
fs::path aside_name(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path base = file.string() + ".damaged-" + stamp;
    fs::path candidate = base;
    std::error_code error;
    // `exists` follows links and says no for a dangling one, so `is_symlink` is asked too;
    // otherwise the rename could replace that link. The stamp counts whole seconds: a second file
    // moved within the same second ends in "-2", the next in "-3".
    for (int n = 2; fs::exists(candidate, error) || fs::is_symlink(candidate, error); ++n) {
        candidate = base.string() + "-" + std::to_string(n);
    }
    return candidate;
}

// Creates the file owner-only when it is missing (SQLite would follow the umask), and
// makes an existing one owner-only. A folder, a link or an unreadable file in its place can
// never be the history: that is damage, which the caller moves aside. Anything else (no
// descriptor left, a full disk) is a failure that leaves the file alone.
HistoryOutcome make_private_file(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file.parent_path(), error)) {
        fs::create_directories(file.parent_path(), error);
        if (error) return {Status::failed, "cannot create " + file.parent_path().string() + ": " + error.message()};
        ::chmod(file.parent_path().c_str(), 0700);
    }
    // O_NOFOLLOW turns a link into ELOOP, and asking for write access turns a folder into EISDIR,
    // which is how the cases below are told apart. The mode counts only when the file is created;
    // the fchmod further down covers one that already existed.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        const int cause = errno;
        const std::string problem = "cannot open " + file.string() + ": " + std::strerror(cause);
        if (cause == EISDIR || cause == EACCES || cause == ELOOP) return {Status::damaged, problem};
        return {Status::failed, problem};
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    return {};
}

// Every copy an earlier opening moved aside ("history.sqlite.damaged-…", with its journals);
// folders are left alone, as they never held entries.
std::vector<fs::path> damaged_copies(const fs::path& file) {
    const std::string prefix = file.filename().string() + ".damaged-";
    std::vector<fs::path> copies;
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        // Matches only at the start of the name. Journals moved along carry their suffix after the
        // stamp, so the same prefix finds them.
        if (path.filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code kind_error;
        // A link to a folder also answers yes to `is_directory`; it is kept in the list, as
        // deleting it removes just the link.
        if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) continue;
        copies.push_back(path);
    }
    return copies;
}

}  // namespace

void HistoryStore::DatabaseCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

HistoryStore::HistoryStore(fs::path file) : HistoryStore(std::move(file), Options{}) {}

HistoryStore::HistoryStore(fs::path file, Options options) : _file(std::move(file)), _options(options) {}

HistoryStore::~HistoryStore() = default;

HistoryOutcome HistoryStore::_outcome(int code, const std::string& doing) const {
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return {};
    // The low byte is the primary code, the rest is detail. For example 517 (SQLITE_BUSY_SNAPSHOT)
    // gives 5, SQLITE_BUSY, so extended codes fall into the same cases as plain ones.
    const int primary = code & 0xff;
    // The handle remembers only its latest error, so this must run before another call on the same
    // connection. Without a handle, the general text for the code is used.
    const std::string message = _db ? sqlite3_errmsg(_db.get()) : sqlite3_errstr(code);
    const std::string error = doing + ": " + message;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return {Status::busy, error};
    // Only these say the file itself is damaged. SQLITE_CANTOPEN (no descriptor left, a full
    // disk, a journal that cannot be made) says nothing about what the file holds.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return {Status::damaged, error};
    return {Status::failed, error};
}

HistoryOutcome HistoryStore::_exec(const char* sql, const std::string& doing) {
    return _outcome(sqlite3_exec(_db.get(), sql, nullptr, nullptr, nullptr), doing);
}

// Each step returns at its first problem and may leave `_db` set, so the callers close it when the
// outcome is not ok.
HistoryOutcome HistoryStore::_open_and_check() {
    _db.reset();
    if (HistoryOutcome prepared = make_private_file(_file); !prepared.ok()) return prepared;
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE, SQLite relies on the file made just above, which already has its
    // owner-only mode. NOMUTEX drops SQLite's own locking, which holds only while a single thread
    // uses the connection.
    const int code = sqlite3_open_v2(_file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Taken over even on failure: SQLite usually hands back a handle that carries the error
    // message and still has to be closed.
    _db.reset(raw);
    if (code != SQLITE_OK) {
        HistoryOutcome outcome = _outcome(code, "opening " + _file.string());
        _db.reset();
        // A file SQLite cannot open for writing at all is as useless as a damaged one.
        if (outcome.status == Status::failed && (code & 0xff) == SQLITE_PERM) outcome.status = Status::damaged;
        return outcome;
    }
    // Set before the first statement, so that the checks below also wait for another process
    // instead of giving `busy` at once.
    sqlite3_busy_timeout(_db.get(), static_cast<int>(_options.busy_timeout.count()));
    sqlite3_extended_result_codes(_db.get(), 1);
    // Deleted texts are overwritten, not left in free pages.
    if (auto outcome = _exec("PRAGMA secure_delete = ON", "setting up"); !outcome.ok()) return outcome;

    {
        // Opening does not read the contents, so a file that is no database shows itself only in
        // statements like this one. A sound file gives a single row "ok"; otherwise the first row
        // describes the problem and becomes the message.
        Statement check(_db.get(), "PRAGMA quick_check");
        if (check.prepared() != SQLITE_OK) return _outcome(check.prepared(), "checking " + _file.string());
        const int step = check.step();
        if (step != SQLITE_ROW) return _outcome(step, "checking " + _file.string());
        if (check.text(0) != "ok") return {Status::damaged, "checking " + _file.string() + ": " + check.text(0)};
    }
    {
        // A new file reads 0 and SCHEMA sets 1. With 2 or more the outcome is `damaged`, so
        // `open()` moves the file aside before SCHEMA can reset its version number.
        Statement version(_db.get(), "PRAGMA user_version");
        if (version.step() == SQLITE_ROW && sqlite3_column_int(version.get(), 0) > 1) {
            return {Status::damaged, _file.string() + " was written by a newer version"};
        }
    }
    if (auto outcome = _exec(SCHEMA, "creating the tables"); !outcome.ok()) return outcome;
    ::chmod(_file.c_str(), 0600);
    return {};
}

HistoryOpening HistoryStore::open() {
    HistoryOutcome outcome = _open_and_check();
    if (outcome.ok()) return {outcome, std::nullopt};
    // Busy or failed says nothing against the contents: the file stays where it is, and closing
    // the handle makes `is_open()` false so that a later call can try again.
    if (outcome.status != Status::damaged) {
        _db.reset();
        return {outcome, std::nullopt};
    }
    HistoryOpening restarted = move_aside_and_restart();
    if (restarted.outcome.ok()) return restarted;
    // Keeps the first cause in front, as in "checking …; then cannot move …", since the second
    // error alone would hide why the file was being moved.
    restarted.outcome.error = outcome.error + "; then " + restarted.outcome.error;
    return restarted;
}

HistoryOpening HistoryStore::move_aside_and_restart() {
    // Closed before the rename, or the old connection would go on using the file under its new
    // name.
    _db.reset();
    const fs::path aside = aside_name(_file);
    std::error_code error;
    fs::rename(_file, aside, error);
    if (error) return {{Status::failed, "cannot move " + _file.string() + " aside: " + error.message()}, std::nullopt};
    // A journal left under the old name would be taken as belonging to the fresh database. The
    // move also keeps it beside the file it can help to recover.
    for (const char* suffix : COMPANION_SUFFIXES) {
        const fs::path companion = _file.string() + suffix;
        std::error_code ignored;
        if (fs::exists(companion, ignored)) fs::rename(companion, aside.string() + suffix, ignored);
    }
    HistoryOutcome outcome = _open_and_check();
    if (!outcome.ok()) _db.reset();
    // The new place is given even when the fresh file fails to open, because the old one has moved
    // by then.
    return {outcome, aside};
}

std::optional<std::int64_t> HistoryStore::add(const HistoryEntry& entry, HistoryOutcome& outcome) {
    if (!_db) {
        outcome = {Status::failed, "the history is not open"};
        return std::nullopt;
    }
    Statement insert(_db.get(), "INSERT INTO entries(time_ms, mode, app, text) VALUES (?1, ?2, ?3, ?4)");
    if (insert.prepared() != SQLITE_OK) {
        outcome = _outcome(insert.prepared(), "adding an entry");
        return std::nullopt;
    }
    insert.bind(1, to_ms(entry.time));
    insert.bind(2, entry.mode);
    insert.bind(3, entry.app);
    insert.bind(4, entry.text);
    // One step inserts the row and, through the trigger, its words, in a single transaction:
    // either both are stored or neither is.
    outcome = _outcome(insert.step(), "adding an entry");
    if (!outcome.ok()) return std::nullopt;
    return sqlite3_last_insert_rowid(_db.get());
}

std::size_t HistoryStore::prune(std::chrono::system_clock::time_point now, const HistoryLimits& limits,
                                HistoryOutcome& outcome) {
    if (!_db) {
        outcome = {Status::failed, "the history is not open"};
        return 0;
    }
    std::size_t removed = 0;
    {
        Statement by_age(_db.get(), "DELETE FROM entries WHERE time_ms < ?1");
        // Widened to 64 bits before multiplying: 30 days are 2,592,000,000 ms, more than a 32-bit
        // int holds. An entry exactly at the limit stays, as the comparison is strict.
        by_age.bind(1, to_ms(now) - std::int64_t{limits.max_age_days} * 24 * 60 * 60 * 1000);
        // Steps only a statement that was prepared, so the outcome names the real cause.
        outcome = _outcome(by_age.prepared() != SQLITE_OK ? by_age.prepared() : by_age.step(), "removing old entries");
        if (!outcome.ok()) return 0;
        // Counts the rows of the DELETE itself, without the trigger's changes to the index.
        removed += static_cast<std::size_t>(sqlite3_changes(_db.get()));
    }
    {
        // Skips the newest `max_entries` rows and deletes the rest; LIMIT -1 means no limit and is
        // there because OFFSET needs one. With 5 rows and a maximum of 3, the 2 oldest go. The id
        // settles equal times, in the same order `search` uses.
        Statement by_count(_db.get(),
                           "DELETE FROM entries WHERE id IN "
                           "(SELECT id FROM entries ORDER BY time_ms DESC, id DESC LIMIT -1 OFFSET ?1)");
        by_count.bind(1, static_cast<std::int64_t>(limits.max_entries));
        outcome = _outcome(by_count.prepared() != SQLITE_OK ? by_count.prepared() : by_count.step(),
                           "removing surplus entries");
        // The age pass is already committed, so its count is returned along with the error.
        if (!outcome.ok()) return removed;
        removed += static_cast<std::size_t>(sqlite3_changes(_db.get()));
    }
    if (removed > 0) outcome = _compact_index();
    return removed;
}

HistoryRead HistoryStore::search(const std::string& query, std::size_t limit) {
    HistoryRead read;
    if (!_db) {
        read.outcome = {Status::failed, "the history is not open"};
        return read;
    }
    const std::string match = prefix_query(query);
    // Both forms number the limit ?2, so the binding below serves either; ?1 exists only where
    // there are words to match.
    const char* sql = match.empty()
                          ? "SELECT id, time_ms, mode, app, text FROM entries ORDER BY time_ms DESC, id DESC LIMIT ?2"
                          : "SELECT e.id, e.time_ms, e.mode, e.app, e.text FROM entries_text "
                            "JOIN entries e ON e.id = entries_text.rowid WHERE entries_text MATCH ?1 "
                            "ORDER BY e.time_ms DESC, e.id DESC LIMIT ?2";
    Statement select(_db.get(), sql);
    if (select.prepared() != SQLITE_OK) {
        read.outcome = _outcome(select.prepared(), "searching");
        return read;
    }
    if (!match.empty()) select.bind(1, match);
    select.bind(2, static_cast<std::int64_t>(limit));
    int step = SQLITE_ROW;
    // Ends on SQLITE_DONE or on an error. After an error the entries read so far stay in the
    // result, beside the outcome.
    while ((step = select.step()) == SQLITE_ROW) {
        HistoryEntry entry;
        entry.id = sqlite3_column_int64(select.get(), 0);
        entry.time = from_ms(sqlite3_column_int64(select.get(), 1));
        entry.mode = select.text(2);
        entry.app = select.text(3);
        entry.text = select.text(4);
        read.entries.push_back(std::move(entry));
    }
    read.outcome = _outcome(step, "searching");
    // A word made only of punctuation leaves the query with nothing to look for: no match.
    if ((step & 0xff) == SQLITE_ERROR && !match.empty()) read.outcome = {};
    return read;
}

HistoryOutcome HistoryStore::remove(std::int64_t id) {
    if (!_db) return {Status::failed, "the history is not open"};
    Statement remove(_db.get(), "DELETE FROM entries WHERE id = ?1");
    remove.bind(1, id);
    // An id that is not there deletes nothing and still counts as ok.
    auto outcome = _outcome(remove.prepared() != SQLITE_OK ? remove.prepared() : remove.step(), "deleting an entry");
    if (!outcome.ok()) return outcome;
    return _compact_index();
}

// The order matters: VACUUM follows the index compaction so that it rewrites both without the old
// words. A failing step ends the work, so the copies moved aside stay when an earlier step fails.
HistoryOutcome HistoryStore::clear() {
    if (!_db) return {Status::failed, "the history is not open"};
    if (auto outcome = _exec("DELETE FROM entries", "clearing the history"); !outcome.ok()) return outcome;
    if (auto outcome = _compact_index(); !outcome.ok()) return outcome;
    // Rewrites the file from what is left, so no page of the old texts remains in it.
    if (auto outcome = _exec("VACUUM", "compacting the history"); !outcome.ok()) return outcome;
    return _remove_damaged_copies();
}

HistoryOutcome HistoryStore::erase_file() {
    _db.reset();
    std::error_code error;
    // A missing file is not an error here, so erasing twice succeeds. The store is closed
    // afterwards until `open()` is called again.
    fs::remove(_file, error);
    if (error) return {Status::failed, "cannot delete " + _file.string() + ": " + error.message()};
    for (const char* suffix : COMPANION_SUFFIXES) {
        std::error_code ignored;
        fs::remove(_file.string() + suffix, ignored);
    }
    return _remove_damaged_copies();
}

HistoryOutcome HistoryStore::_remove_damaged_copies() {
    // Copies moved aside hold old texts too: clearing the history clears them.
    for (const fs::path& copy : damaged_copies(_file)) {
        std::error_code error;
        // Stops at the first copy that cannot be deleted; the next call lists the folder anew and
        // finds what remains.
        fs::remove(copy, error);
        if (error) return {Status::failed, "cannot delete " + copy.string() + ": " + error.message()};
    }
    return {};
}

// Deleting a row only marks its words as gone inside FTS5, and the old index data remains until
// segments are merged. Writing a command into the column named after the table is how FTS5 takes
// such orders.
HistoryOutcome HistoryStore::_compact_index() {
    // Merges the index so that the words of deleted entries leave it too.
    return _exec("INSERT INTO entries_text(entries_text) VALUES ('optimize')", "compacting the search index");
}

}  // namespace quillory
