/*
 * Runs a Wayland connection on a thread of its own, so clipboard content can be read and served
 * while other threads wait or work. Public methods post tasks to that thread and wake it through
 * an eventfd; receive and offer then wait on a future for the outcome. Compositor events update
 * the protocol objects, which belong to the thread, and a plain copy of the state under _lock,
 * which the getters return. The constructor does its first round trip before the thread starts,
 * and the destructor joins the thread before the protocol objects go away.
 */
#include "platform_linux/wayland/data_control_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <ctime>
#include <future>
#include <list>
#include <stdexcept>

#include "core/insertion/clipboard_formats.h"
#include "platform_linux/wayland/clipboard_transfers.h"
#include "platform_linux/wayland/wayland_client.h"
#include "platform_linux/wayland/wayland_objects.h"

namespace quillory {
namespace {

// A writer whose reader has gone gets EPIPE instead of a signal that would end the app. The
// signal a write raises is meant for the thread that wrote, so blocking it here is enough;
// the pending one is taken off again after each such write.
void block_broken_pipe_signal() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

void discard_pending_broken_pipe_signal() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    const timespec no_wait{0, 0};
    // sigtimedwait with a zero timeout takes a pending signal without waiting and returns its
    // number; once none is left it returns -1 and the loop ends.
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
}

}  // namespace

// The listeners receive different data pointers: device events get the DataControlDevice, source
// events their Source, offer events their Offer and sync callbacks their Sync entry. Each of those
// must stay at its address while its proxy can still deliver events.
struct DataControlDevice::Wayland {
    // An offer the compositor announced: the types it lists, until its selection event.
    struct Offer {
        wayland::Ptr<zwlr_data_control_offer_v1> offer;
        std::vector<std::string> types;
    };
    // Our content while it is the clipboard's.
    struct Source {
        DataControlDevice* owner = nullptr;
        wayland::Ptr<zwlr_data_control_source_v1> source;
        std::shared_ptr<const Formats> formats;
        bool watch_text_reads = false;
    };
    struct Sync {
        wayland::Ptr<wl_callback> callback;
        std::function<void()> done;
        std::list<Sync>* list = nullptr;
    };

    wayland::Ptr<wl_display> display;
    std::unique_ptr<WaylandGlobals> globals;
    wayland::Ptr<wl_seat> seat;
    wayland::Ptr<zwlr_data_control_manager_v1> manager;
    wayland::Ptr<zwlr_data_control_device_v1> device;
    // Keyed by the raw proxy, because the selection event names the chosen offer by that pointer.
    std::map<zwlr_data_control_offer_v1*, std::unique_ptr<Offer>> announced;
    std::unique_ptr<Offer> current;
    // Matches _selection.serial, but belongs to the thread, so a task can compare serials without
    // taking the lock.
    std::uint64_t current_serial = 0;
    std::unique_ptr<Source> source;
    std::list<Sync> syncs;
    OutgoingTransfers transfers;

    ~Wayland() {
        // Protocol objects before the connection they live on.
        syncs.clear();
        source.reset();
        current.reset();
        announced.clear();
        device.reset();
        manager.reset();
        seat.reset();
        globals.reset();
        display.reset();
    }

    void sync(std::function<void()> done) {
        // The entry's address goes to the listener. A std::list never moves its elements, so it
        // stays valid while other syncs come and go.
        Sync& entry = syncs.emplace_back();
        entry.callback.reset(wl_display_sync(display.get()));
        entry.done = std::move(done);
        entry.list = &syncs;
        static constexpr wl_callback_listener LISTENER{&on_sync_done};
        wl_callback_add_listener(entry.callback.get(), &LISTENER, &entry);
    }

    static void on_sync_done(void* data, wl_callback*, std::uint32_t) {
        auto* entry = static_cast<Sync*>(data);
        // Moved out first, since removing the entry destroys it together with its callback.
        auto done = std::move(entry->done);
        entry->list->remove_if([entry](const Sync& sync) { return &sync == entry; });
        if (done) done();
    }

    static void on_offer_type(void* data, zwlr_data_control_offer_v1*, const char* type) {
        static_cast<Offer*>(data)->types.emplace_back(type);
    }

    static void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<DataControlDevice*>(data);
        auto record = std::make_unique<Offer>();
        record->offer.reset(offer);
        static constexpr zwlr_data_control_offer_v1_listener LISTENER{&on_offer_type};
        // The types arrive as separate events after this one, so the listener must be in place
        // before returning. The record lives on the heap, so its address survives the later moves
        // into the map and into current.
        zwlr_data_control_offer_v1_add_listener(offer, &LISTENER, record.get());
        self->_wayland->announced[offer] = std::move(record);
    }

    static void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<DataControlDevice*>(data);
        Wayland& wayland = *self->_wayland;
        std::unique_ptr<Offer> chosen;
        if (offer != nullptr) {
            if (const auto found = wayland.announced.find(offer); found != wayland.announced.end()) {
                chosen = std::move(found->second);
            }
        }
        wayland.announced.clear();  // any other announced offer was never made the selection
        wayland.current = std::move(chosen);
        std::lock_guard lock(self->_lock);
        // The new count doubles as the serial: the third selection event makes both 3, and a
        // receive still holding serial 2 is turned down.
        ++self->_changes;
        wayland.current_serial = self->_changes;
        self->_selection = Selection{};
        self->_selection.serial = self->_changes;
        self->_selection.present = wayland.current != nullptr;
        if (wayland.current) self->_selection.types = wayland.current->types;
        // Another client's copy cancels our source before its selection arrives, so a source
        // still here means the selection is our own.
        if (wayland.source) self->_selection.ours = wayland.source->formats;
    }

    static void on_finished(void* data, zwlr_data_control_device_v1*) {
        auto* self = static_cast<DataControlDevice*>(data);
        std::lock_guard lock(self->_lock);
        self->_connected = false;
    }

    static void on_primary_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        // Only asked for from version 2 on, which we do not bind; an offer that comes anyway goes.
        if (offer != nullptr) static_cast<DataControlDevice*>(data)->_wayland->announced.erase(offer);
    }

    static void on_send(void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
        UniqueFd pipe(fd);
        auto* record = static_cast<Source*>(data);
        DataControlDevice* self = record->owner;
        // If no format has the requested type, the descriptor closes on return and the reader sees
        // the end of the data without any bytes.
        for (const auto& [name, bytes] : *record->formats) {
            if (name != type) continue;
            // The transfer keeps the content alive even once the clipboard holds another.
            self->_wayland->transfers.add(std::move(pipe), std::shared_ptr<const std::string>(record->formats, &bytes),
                                          OutgoingTransfers::Clock::now());
            if (record->watch_text_reads && is_text_format(name)) {
                std::lock_guard lock(self->_lock);
                // Only the first read counts; offer clears the time for each new content.
                if (!self->_watched_text_read_at) self->_watched_text_read_at = std::chrono::steady_clock::now();
            }
            return;
        }
    }

    static void on_cancelled(void* data, zwlr_data_control_source_v1*) {
        auto* record = static_cast<Source*>(data);
        DataControlDevice* self = record->owner;
        // A cancellation for a source that is no longer the current one must not drop its
        // successor. The reset below destroys record, which is why the owner was copied out
        // beforehand.
        if (self->_wayland->source.get() != record) return;
        self->_wayland->source.reset();
        std::lock_guard lock(self->_lock);
        self->_selection.ours.reset();
    }
};

DataControlDevice::DataControlDevice() : _wayland(std::make_unique<Wayland>()) {
    Wayland& wayland = *_wayland;
    wayland.display.reset(wl_display_connect(nullptr));
    if (!wayland.display) throw std::runtime_error("no Wayland compositor to reach the clipboard through");
    wayland.globals = std::make_unique<WaylandGlobals>(wayland.display.get());
    wayland.seat.reset(static_cast<wl_seat*>(wayland.globals->bind(&wl_seat_interface, 1)));
    if (!wayland.seat) throw std::runtime_error("the compositor has no seat");
    wayland.manager.reset(static_cast<zwlr_data_control_manager_v1*>(
        wayland.globals->bind(&zwlr_data_control_manager_v1_interface, 1)));
    if (!wayland.manager) throw std::runtime_error("the compositor offers no data control for the clipboard");
    wayland.device.reset(zwlr_data_control_manager_v1_get_data_device(wayland.manager.get(), wayland.seat.get()));
    static constexpr zwlr_data_control_device_v1_listener LISTENER{&Wayland::on_data_offer, &Wayland::on_selection,
                                                                   &Wayland::on_finished, &Wayland::on_primary_selection};
    zwlr_data_control_device_v1_add_listener(wayland.device.get(), &LISTENER, this);
    // The clipboard's present content arrives first.
    if (wl_display_roundtrip(wayland.display.get()) < 0) throw std::runtime_error("the compositor closed the connection");
    _wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!_wake) throw std::runtime_error("no event descriptor for the clipboard thread");
    // Up to here the constructor's thread ran the event handlers itself. From now on only the new
    // thread may touch the protocol objects.
    _thread = std::thread([this] { _run(); });
}

DataControlDevice::~DataControlDevice() {
    // Set before the wake-up, so that the thread sees it when poll returns. Without the write it
    // could sleep in poll with no timeout and the join would hang.
    _stopping = true;
    const std::uint64_t one = 1;
    static_cast<void>(::write(_wake.get(), &one, sizeof one));
    if (_thread.joinable()) _thread.join();
}

DataControlDevice::Selection DataControlDevice::selection() const {
    std::lock_guard lock(_lock);
    return _selection;
}

std::uint64_t DataControlDevice::changes() const {
    std::lock_guard lock(_lock);
    return _changes;
}

std::optional<std::chrono::steady_clock::time_point> DataControlDevice::watched_text_read_at() const {
    std::lock_guard lock(_lock);
    return _watched_text_read_at;
}

std::size_t DataControlDevice::transfers_under_way() const {
    std::lock_guard lock(_lock);
    return _transfers;
}

// The task is queued before the eventfd is written, so a woken thread finds it. A post that lands
// after the thread emptied the queue leaves the counter above zero, and the next poll returns at
// once.
void DataControlDevice::_post(std::function<void()> task) {
    {
        std::lock_guard lock(_lock);
        _tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    static_cast<void>(::write(_wake.get(), &one, sizeof one));
}

UniqueFd DataControlDevice::receive(std::uint64_t serial, const std::string& type) {
    {
        std::lock_guard lock(_lock);
        // An early refusal that saves a pipe and a trip to the thread. The selection can still
        // change before the task runs, so the task checks the serial again.
        if (!_connected || serial != _selection.serial || !_selection.present) return {};
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    UniqueFd read_end(ends[0]);
    auto write_end = std::make_shared<UniqueFd>(ends[1]);
    // Shared between caller and task: if the wait below times out, the task can still set its
    // answer later without touching a dead stack frame.
    auto asked = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = asked->get_future();
    _post([this, serial, type, write_end, asked] {
        Wayland& wayland = *_wayland;
        const bool current = wayland.current && wayland.current_serial == serial;
        if (current) {
            // The request carries a copy of the descriptor; ours closes below.
            zwlr_data_control_offer_v1_receive(wayland.current->offer.get(), type.c_str(), write_end->get());
            wl_display_flush(wayland.display.get());
        }
        write_end->reset();
        asked->set_value(current);
    });
    // Drops the caller's share, leaving the task to close our write end. The reader sees the end
    // of the data only when every copy of that end is closed.
    write_end.reset();
    if (answer.wait_for(REPLY_TIME) != std::future_status::ready || !answer.get()) return {};
    return read_end;
}

bool DataControlDevice::offer(std::shared_ptr<const Formats> formats, bool watch_text_reads) {
    {
        std::lock_guard lock(_lock);
        if (!_connected) return false;
    }
    auto made = std::make_shared<std::promise<void>>();
    std::future<void> done = made->get_future();
    _post([this, formats = std::move(formats), watch_text_reads, made] {
        Wayland& wayland = *_wayland;
        // Destroying the old source also ends its events. Transfers already started go on, as they
        // hold their own share of the content.
        wayland.source.reset();
        {
            std::lock_guard lock(_lock);
            _watched_text_read_at.reset();
        }
        // A null source is how the protocol empties the clipboard; no Source record exists then,
        // so the selection that follows is not marked as ours.
        if (formats->empty()) {
            zwlr_data_control_device_v1_set_selection(wayland.device.get(), nullptr);
        } else {
            auto record = std::make_unique<Wayland::Source>();
            record->owner = this;
            record->source.reset(zwlr_data_control_manager_v1_create_data_source(wayland.manager.get()));
            record->formats = formats;
            record->watch_text_reads = watch_text_reads;
            static constexpr zwlr_data_control_source_v1_listener LISTENER{&Wayland::on_send, &Wayland::on_cancelled};
            zwlr_data_control_source_v1_add_listener(record->source.get(), &LISTENER, record.get());
            for (const auto& [type, bytes] : *formats) zwlr_data_control_source_v1_offer(record->source.get(), type.c_str());
            zwlr_data_control_device_v1_set_selection(wayland.device.get(), record->source.get());
            wayland.source = std::move(record);
        }
        // The selection event comes before the answer to this round trip.
        wayland.sync([made] { made->set_value(); });
    });
    return done.wait_for(REPLY_TIME) == std::future_status::ready;
}

void DataControlDevice::_run() {
    block_broken_pipe_signal();
    wl_display* display = _wayland->display.get();
    const int display_fd = wl_display_get_fd(display);
    std::vector<pollfd> fds;
    bool connected = true;
    while (!_stopping && connected) {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(_lock);
            tasks.swap(_tasks);
        }
        // Run without the lock, because the task posted by offer takes it itself and std::mutex
        // cannot be locked twice by one thread.
        for (auto& task : tasks) task();

        bool prepared = true;
        // prepare_read fails while events are still queued, so they are dispatched until it
        // succeeds. Each success must be paired with read_events or cancel_read further down.
        while (prepared && wl_display_prepare_read(display) != 0) {
            prepared = wl_display_dispatch_pending(display) >= 0;
        }
        if (!prepared) break;
        short display_events = POLLIN;
        // EAGAIN means the socket is full and requests remain unsent, so poll must also report
        // when it can be written again.
        if (wl_display_flush(display) < 0 && errno == EAGAIN) display_events |= POLLOUT;
        fds.clear();
        fds.push_back(pollfd{display_fd, display_events, 0});
        fds.push_back(pollfd{_wake.get(), POLLIN, 0});
        _wayland->transfers.append_poll_entries(fds);
        const auto now = OutgoingTransfers::Clock::now();
        const auto next_deadline = _wayland->transfers.time_to_next_deadline(now);
        // -1 lets poll sleep without limit when no transfer has a deadline; the display or the
        // eventfd still wakes it.
        const int timeout = next_deadline ? static_cast<int>(next_deadline->count()) : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) connected = false;
        } else {
            wl_display_cancel_read(display);
        }
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) connected = false;
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            // One read resets the counter, however many posts raised it. That loses nothing, since
            // the next turn takes the whole queue.
            std::uint64_t count = 0;
            static_cast<void>(::read(_wake.get(), &count, sizeof count));
        }
        if (wl_display_dispatch_pending(display) < 0) connected = false;
        // Entries 0 and 1 are the display and the eventfd, so those of the transfers start at 2.
        // Transfers added by the dispatch just above have no entry in this round.
        _wayland->transfers.service(fds.data() + 2, fds.size() - 2, OutgoingTransfers::Clock::now());
        discard_pending_broken_pipe_signal();
        std::lock_guard lock(_lock);
        _transfers = _wayland->transfers.size();
    }
    std::lock_guard lock(_lock);
    // From here on receive and offer fail at once instead of waiting for a thread that has ended.
    _connected = false;
}

}  // namespace quillory
