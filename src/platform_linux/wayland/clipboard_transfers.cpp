/*
 * Moves clipboard content through pipes, with a time limit in both directions. Reading blocks its
 * caller until the end, the deadline or the size limit. Writing is driven by an outside poll loop
 * that asks for the next deadline, collects the entries, polls, and calls service. Entries and
 * transfers are matched by position, so nothing may leave the list between collecting and
 * servicing.
 */
#include "platform_linux/wayland/clipboard_transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace quillory {

PipeRead read_until_closed(int fd, std::chrono::steady_clock::time_point deadline, std::size_t max_bytes) {
    PipeRead result;
    std::array<char, 65536> chunk{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.outcome = PipeRead::Outcome::timed_out;
            return result;
        }
        pollfd entry{fd, POLLIN, 0};
        // The count was rounded down, so 5.7 ms left polls for 6 and wakes past the deadline
        // instead of just short of it. The cap keeps long waits within an int; the loop simply
        // polls again.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60'000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return result;
        }
        if (ready == 0) continue;  // the deadline check above ends it
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return result;
        }
        if (got == 0) {
            result.outcome = PipeRead::Outcome::whole;
            return result;
        }
        // Tested before appending, so the data never exceeds the limit; exactly max_bytes still
        // passes.
        if (result.data.size() + static_cast<std::size_t>(got) > max_bytes) {
            result.outcome = PipeRead::Outcome::too_large;
            return result;
        }
        result.data.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

void OutgoingTransfers::add(UniqueFd fd, std::shared_ptr<const std::string> data, Clock::time_point now) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // A pipe that cannot be made non-blocking is not queued, since one slow reader would then
    // stall the loop.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) return;
    _transfers.push_back(Transfer{std::move(fd), std::move(data), 0, now + TIME_LIMIT});
}

void OutgoingTransfers::append_poll_entries(std::vector<pollfd>& fds) const {
    for (const Transfer& transfer : _transfers) fds.push_back(pollfd{transfer.fd.get(), POLLOUT, 0});
}

void OutgoingTransfers::service(const pollfd* fds, std::size_t count, Clock::time_point now) {
    // Transfers added after the entries were collected sit at the end without one, and wait for
    // the next round.
    const std::size_t polled = std::min(count, _transfers.size());
    for (std::size_t i = 0; i < polled; ++i) {
        Transfer& transfer = _transfers[i];
        if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            transfer.fd.reset();  // the reader has gone
            continue;
        }
        if ((fds[i].revents & POLLOUT) == 0) continue;
        // Writes until the pipe is full; EAGAIN ends this round and `written` marks where the next
        // one resumes.
        while (transfer.written < transfer.data->size()) {
            const ssize_t put = ::write(transfer.fd.get(), transfer.data->data() + transfer.written,
                                        transfer.data->size() - transfer.written);
            if (put < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) transfer.fd.reset();
                break;
            }
            transfer.written += static_cast<std::size_t>(put);
        }
    }
    // Empty content is complete from the start and leaves here on its first service.
    std::erase_if(_transfers, [now](const Transfer& transfer) {
        return !transfer.fd || transfer.written >= transfer.data->size() || now >= transfer.deadline;
    });
}

std::optional<std::chrono::milliseconds> OutgoingTransfers::time_to_next_deadline(Clock::time_point now) const {
    if (_transfers.empty()) return std::nullopt;
    Clock::time_point soonest = _transfers.front().deadline;
    for (const Transfer& transfer : _transfers) soonest = std::min(soonest, transfer.deadline);
    // Rounded up, so 0.3 ms left sleeps 1 ms instead of spinning on 0; a deadline already past
    // gives 0.
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(soonest - now));
}

}  // namespace quillory
