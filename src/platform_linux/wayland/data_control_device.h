#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/util/unique_fd.h"

struct wl_display;

namespace quillory {

// The clipboard of a wlroots or KDE session through the data-control protocol, which lets a
// client without the keyboard focus read the clipboard, see every change and put content
// there. On Wayland the content stays with the client that offers it until another takes
// the clipboard, so a thread of our own serves what we offer for as long as it is there,
// the user's own content we put back included.
//
// That thread owns the Wayland connection and every protocol object; the methods below may
// be called from any thread and wait for it at most REPLY_TIME.
class DataControlDevice {
public:
    // Content by MIME type, in the order it is offered.
    using Formats = std::vector<std::pair<std::string, std::string>>;
    static constexpr std::chrono::milliseconds REPLY_TIME{1000};

    // What the clipboard holds now. `serial` names this selection for `receive`.
    struct Selection {
        std::uint64_t serial = 0;  // changes seen when it arrived
        bool present = false;      // false: the clipboard is empty
        std::vector<std::string> types;
        // Our own content (the last `offer`, not yet replaced): its formats.
        std::shared_ptr<const Formats> ours;
    };

    static constexpr const char* MANAGER_INTERFACE = "zwlr_data_control_manager_v1";

    // Connects to the session's compositor. Throws when it offers no data control.
    DataControlDevice();
    ~DataControlDevice();
    DataControlDevice(const DataControlDevice&) = delete;
    DataControlDevice& operator=(const DataControlDevice&) = delete;

    Selection selection() const;
    // Counts every change of the clipboard, ours included.
    std::uint64_t changes() const;
    // Asks the owner of selection `serial` for `type`: the pipe to read it from, or an
    // invalid descriptor when that selection is gone or the compositor does not answer.
    UniqueFd receive(std::uint64_t serial, const std::string& type);
    // Puts `formats` on the clipboard (nothing: empties it) and waits until the compositor
    // has made them the selection. `watch_text_reads`: note when a text format is read.
    // False when the compositor did not answer or the connection is gone.
    bool offer(std::shared_ptr<const Formats> formats, bool watch_text_reads);
    // When an application first asked for our watched content as text since it was offered.
    std::optional<std::chrono::steady_clock::time_point> watched_text_read_at() const;
    // How many transfers of our content are under way (for tests).
    std::size_t transfers_under_way() const;

private:
    struct Wayland;  // the protocol objects, touched on the thread only

    void _run();
    void _post(std::function<void()> task);

    std::unique_ptr<Wayland> _wayland;
    UniqueFd _wake;  // an eventfd: tasks are waiting, or it is time to stop
    std::atomic<bool> _stopping{false};

    mutable std::mutex _lock;
    std::deque<std::function<void()>> _tasks;
    Selection _selection;
    std::uint64_t _changes = 0;
    bool _connected = true;
    std::optional<std::chrono::steady_clock::time_point> _watched_text_read_at;
    std::size_t _transfers = 0;

    std::thread _thread;  // last: starts once everything above exists
};

}  // namespace quillory
