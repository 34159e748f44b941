#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/unique_fd.h"

namespace quillory {

// The two ends of a Wayland clipboard transfer: the owner writes the content into a pipe the
// reader handed over, and the reader reads until the owner closes it.

struct PipeRead {
    enum class Outcome { whole, timed_out, too_large, failed };
    Outcome outcome = Outcome::failed;
    std::string data;  // what arrived (all of it only when `whole`)
};

// Reads `fd` until the writer closes it, giving up at `deadline` or past `max_bytes`.
PipeRead read_until_closed(int fd, std::chrono::steady_clock::time_point deadline, std::size_t max_bytes);

// Content being handed to readers, each through its own pipe, without ever blocking: a
// reader that takes its time (or never reads) costs nothing but its place in the list, and
// is dropped at its deadline. A reader that closes early ends its transfer.
class OutgoingTransfers {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds TIME_LIMIT{30};

    // Sends `data` into `fd`, which is made non-blocking.
    void add(UniqueFd fd, std::shared_ptr<const std::string> data, Clock::time_point now);
    // One pollfd per transfer, appended to `fds`.
    void append_poll_entries(std::vector<pollfd>& fds) const;
    // Writes what each ready pipe takes; `fds` are the entries `append_poll_entries` added,
    // in order. Drops what is done, failed or past its deadline.
    void service(const pollfd* fds, std::size_t count, Clock::time_point now);
    // How long a poll may sleep before the next deadline; nullopt with nothing under way.
    std::optional<std::chrono::milliseconds> time_to_next_deadline(Clock::time_point now) const;
    std::size_t size() const { return _transfers.size(); }

private:
    struct Transfer {
        UniqueFd fd;
        std::shared_ptr<const std::string> data;
        std::size_t written = 0;
        Clock::time_point deadline;
    };
    std::vector<Transfer> _transfers;
};

}  // namespace quillory
