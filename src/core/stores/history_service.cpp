#include "core/stores/history_service.h"

#include <future>
#include <utility>

#include "core/util/log_line.h"

namespace quillory {
namespace {

using Status = HistoryOutcome::Status;

constexpr const char* BUSY_TITLE = "History Busy";
constexpr const char* BUSY_MESSAGE =
    "Another Quillory is using the history file, so this result was not added to the history.";

}  // namespace

HistoryService::HistoryService(Parts parts)
    : _parts(std::move(parts)), _store(_parts.file, _parts.store_options), _thread([this] { _run(); }) {}

HistoryService::~HistoryService() {
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void HistoryService::_enqueue(std::function<void()> task) {
    {
        const std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    _wake.notify_one();
}

void HistoryService::_run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            if (_tasks.empty()) return;  // stopping, with nothing left to do
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            log_line(std::string("[History] Failed: ") + e.what());
        }
    }
}

template <typename Result>
void HistoryService::_answer(std::function<void(Result)> callback, Result result) {
    if (!callback) return;
    _parts.post_to_main([callback = std::move(callback), result = std::move(result)]() mutable {
        callback(std::move(result));
    });
}

void HistoryService::_report(const std::string& title, const std::string& message) {
    if (!_parts.report) return;
    _parts.post_to_main([report = _parts.report, title, message] { report(title, message); });
}

void HistoryService::_after_opening(const HistoryOpening& opening) {
    if (opening.moved_aside) {
        log_line("[History] The history file could not be read and was moved to " + opening.moved_aside->string() +
                 "; a new history has started");
        _report("History Reset", "The history file could not be read. It was moved to " +
                                     opening.moved_aside->string() + " and a new, empty history has started.");
    }
    if (opening.outcome.ok()) {
        _prune();
        return;
    }
    log_line("[History] Could not open the history: " + opening.outcome.error);
    if (opening.outcome.status == Status::busy) {
        _report(BUSY_TITLE, BUSY_MESSAGE);
    } else if (!opening.moved_aside) {
        _report("History Unavailable", "The history file " + _parts.file.string() +
                                           " could not be opened: " + opening.outcome.error);
    }
}

bool HistoryService::_ready(bool create) {
    if (_store.is_open()) return true;
    std::error_code error;
    if (!create && !std::filesystem::exists(_parts.file, error)) return false;
    _after_opening(_store.open());
    return _store.is_open();
}

void HistoryService::_prune() {
    HistoryOutcome outcome;
    const std::size_t removed = _store.prune(_parts.now(), _parts.limits(), outcome);
    if (!outcome.ok()) log_line("[History] Could not remove old entries: " + outcome.error);
    if (removed > 0) log_line("[History] Removed " + std::to_string(removed) + " old entries");
}

void HistoryService::add(HistoryEntry entry) {
    entry.time = _parts.now();
    _enqueue([this, entry = std::move(entry)] {
        if (!_ready(true)) {
            log_line("[History] An entry was not kept: the history is not available");
            return;
        }
        HistoryOutcome outcome;
        _store.add(entry, outcome);
        if (outcome.status == Status::damaged) {
            // Found damaged while in use: moved aside like at opening, and the entry goes
            // into the fresh file.
            _after_opening(_store.move_aside_and_restart());
            if (_store.is_open()) _store.add(entry, outcome);
        }
        if (outcome.ok()) {
            _prune();
            return;
        }
        log_line("[History] An entry was not kept: " + outcome.error);
        if (outcome.status == Status::busy) _report(BUSY_TITLE, BUSY_MESSAGE);
    });
}

void HistoryService::search(std::string query, std::size_t limit, std::function<void(HistoryRead)> on_result) {
    _enqueue([this, query = std::move(query), limit, on_result = std::move(on_result)]() mutable {
        HistoryRead read;
        if (_ready(false)) {
            read = _store.search(query, limit);
            if (!read.outcome.ok()) log_line("[History] Could not search the history: " + read.outcome.error);
        }
        _answer(std::move(on_result), std::move(read));
    });
}

void HistoryService::remove(std::int64_t id, std::function<void(HistoryOutcome)> done) {
    _enqueue([this, id, done = std::move(done)]() mutable {
        HistoryOutcome outcome;
        if (_ready(false)) outcome = _store.remove(id);
        if (!outcome.ok()) log_line("[History] Could not delete an entry: " + outcome.error);
        _answer(std::move(done), std::move(outcome));
    });
}

void HistoryService::clear(std::function<void(HistoryOutcome)> done) {
    _enqueue([this, done = std::move(done)]() mutable {
        HistoryOutcome outcome;
        if (_ready(false)) outcome = _store.clear();
        if (!outcome.ok()) log_line("[History] Could not clear the history: " + outcome.error);
        _answer(std::move(done), std::move(outcome));
    });
}

void HistoryService::erase(std::function<void(HistoryOutcome)> done) {
    _enqueue([this, done = std::move(done)]() mutable {
        HistoryOutcome outcome = _store.erase_file();
        if (outcome.ok()) {
            log_line("[History] The history file was deleted");
        } else {
            log_line("[History] Could not delete the history file: " + outcome.error);
        }
        _answer(std::move(done), std::move(outcome));
    });
}

void HistoryService::flush() {
    std::promise<void> done;
    auto finished = done.get_future();
    _enqueue([&done] { done.set_value(); });
    finished.wait();
}

}  // namespace quillory
