// Handing clipboard content to readers through pipes without ever blocking the thread that
// serves them, and reading it back within a deadline: real pipes, readers that stall or go.
#include "platform_linux/wayland/clipboard_transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillory {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        read_end.reset(ends[0]);
        write_end.reset(ends[1]);
    }
};

// One round of the serving thread's loop: poll, then write what the pipes take.
void serve_once(OutgoingTransfers& transfers, Clock::time_point now, int timeout_ms = 50) {
    std::vector<pollfd> fds;
    transfers.append_poll_entries(fds);
    ::poll(fds.data(), fds.size(), timeout_ms);
    transfers.service(fds.data(), fds.size(), now);
}

class Transfers : public ::testing::Test {
protected:
    // The serving thread blocks the signal; here the whole test process ignores it.
    void SetUp() override { previous = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, previous); }
    void (*previous)(int) = nullptr;
};

TEST_F(Transfers, ContentLargerThanThePipeArrivesWholeWhileTheReaderTakesItsTime) {
    const auto content = std::make_shared<const std::string>(std::string(1024 * 1024, 'q') + "end");
    Pipe pipe;
    OutgoingTransfers transfers;
    transfers.add(std::move(pipe.write_end), content, Clock::now());
    PipeRead read;
    std::thread reader([&] { read = read_until_closed(pipe.read_end.get(), Clock::now() + 10s, 2 * 1024 * 1024); });
    for (int round = 0; round < 1000 && transfers.size() > 0; ++round) serve_once(transfers, Clock::now());
    reader.join();
    EXPECT_EQ(read.outcome, PipeRead::Outcome::whole);
    EXPECT_TRUE(read.data == *content);
}

TEST_F(Transfers, AReaderThatGoesOrNeverReadsIsDroppedWithoutBlocking) {
    const auto content = std::make_shared<const std::string>(std::string(1024 * 1024, 'q'));
    Pipe gone;
    Pipe stalled;
    OutgoingTransfers transfers;
    const auto start = Clock::now();
    transfers.add(std::move(gone.write_end), content, start);
    transfers.add(std::move(stalled.write_end), content, start);
    gone.read_end.reset();
    serve_once(transfers, start);
    EXPECT_EQ(transfers.size(), 1u) << "the reader that closed its end ends its transfer";
    serve_once(transfers, start, 0);
    EXPECT_EQ(transfers.size(), 1u) << "a full pipe only waits";
    EXPECT_EQ(transfers.time_to_next_deadline(start), std::chrono::milliseconds(OutgoingTransfers::TIME_LIMIT));
    serve_once(transfers, start + OutgoingTransfers::TIME_LIMIT, 0);
    EXPECT_EQ(transfers.size(), 0u) << "dropped at its deadline";
    EXPECT_EQ(transfers.time_to_next_deadline(start), std::nullopt);
}

TEST(PipeReads, StopAtTheDeadlineOrTheSizeLimit) {
    Pipe silent;  // a writer that never writes nor closes
    const PipeRead late = read_until_closed(silent.read_end.get(), Clock::now() + 50ms, 100);
    EXPECT_EQ(late.outcome, PipeRead::Outcome::timed_out);

    Pipe large;
    const std::string bytes(200, 'x');
    ASSERT_EQ(::write(large.write_end.get(), bytes.data(), bytes.size()), 200);
    large.write_end.reset();
    EXPECT_EQ(read_until_closed(large.read_end.get(), Clock::now() + 1s, 100).outcome, PipeRead::Outcome::too_large);
}

}  // namespace
}  // namespace quillory
