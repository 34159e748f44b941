#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace quillory::test {

// A local HTTP server standing in for Groq's transcription and chat endpoints. It answers
// each upload with the next scripted transcript and each cleanup request with the next
// scripted cleaned text, and keeps what it received and when.
class GroqStandIn {
public:
    using Clock = std::chrono::steady_clock;

    struct Upload {
        std::string authorization;
        std::string audio;  // the uploaded file, FLAC or WAV
        Clock::time_point first_byte;  // the request's headers had arrived
        int status = 200;              // what it was answered with (0: never answered)
        std::optional<std::string> prompt = std::nullopt;  // the hint for the model, when one was sent
    };
    // How the next uploads fail: a 503 reply, or no reply for `stall` (then none at all).
    enum class Fault { unavailable, stall };
    struct Chat {
        std::string model;
        std::string user_message;
        Clock::time_point replied;  // just before the answer went out
    };

    // Listens on `port` of 127.0.0.1, or on a free one when it is 0.
    explicit GroqStandIn(int port = 0);
    ~GroqStandIn();
    GroqStandIn(const GroqStandIn&) = delete;
    GroqStandIn& operator=(const GroqStandIn&) = delete;

    std::string base_url() const;

    // The next answers, used in order; once used up, the transcript is "" and cleanup echoes.
    void script(std::string transcript, std::string cleaned);
    // The next answers, the cleanup's cut short: the model stopped at its output limit
    // (finish_reason "length") after `cut_cleaned`.
    void script_cut_cleanup(std::string transcript, std::string cut_cleaned);
    // The next transcript alone, for an upload whose text never goes to cleanup (a spoken
    // command the app carries out without the language model).
    void script(std::string transcript);
    // The next upload fails this way instead of taking a scripted answer.
    void fail_next(Fault fault, std::chrono::milliseconds stall = std::chrono::seconds(40));

    // The key the model list (the settings window's key test) accepts; others get 401.
    void accept_key(std::string key);
    bool wait_for_key_checks(std::size_t count, std::chrono::milliseconds timeout);
    // The Authorization header of every key test, in order.
    std::vector<std::string> key_checks() const;

    // Wait until `count` uploads (chat requests) arrived; false after the timeout.
    bool wait_for_uploads(std::size_t count, std::chrono::milliseconds timeout);
    bool wait_for_chats(std::size_t count, std::chrono::milliseconds timeout);
    std::vector<Upload> uploads() const;
    std::vector<Chat> chats() const;

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _transcripts;
    struct CleanedAnswer {
        std::string text;
        bool cut = false;  // stopped at the output limit
    };
    std::deque<CleanedAnswer> _cleaned;
    std::deque<std::pair<Fault, std::chrono::milliseconds>> _faults;
    bool _stopping = false;
    std::vector<Upload> _uploads;
    std::vector<Chat> _chats;
    std::string _accepted_key;
    std::vector<std::string> _key_checks;
    Clock::time_point _pending_first_byte{};
};

}  // namespace quillory::test
