/*
 * Starts a helper program as a child process with two pipes as its stdin and stdout, and drives it
 * with one command line out and one reply line back. The public methods build a command and pass
 * it to `request`, which writes it and waits in `_read_line`; texts and bytes travel as hex words.
 * Replies carry no number, so they match commands by order alone, and one exchange must finish
 * before the next begins. The constructor takes the first line, "ready", before a command can go
 * out.
 */
#include "field_helper_process.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillory::test {
namespace {

constexpr std::chrono::seconds REPLY_TIMEOUT{10};

std::filesystem::path helper_path() {
    // The link leads to the running test executable, so the helper is found beside it whatever the
    // working directory is.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "insertion_field_helper";
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string to_hex(const std::string& bytes) {
    // An empty word would vanish when `words_of` splits the line at whitespace and the word counts
    // checked on replies would fail; "clip - - -" still gives four words.
    if (bytes.empty()) return "-";
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, because a plain char may be negative and would index outside DIGITS: byte 0xC3
    // gives 'c' (12) and '3'.
    for (const unsigned char byte : bytes) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0xF];
    }
    return hex;
}

std::string from_hex(const std::string& hex) {
    if (hex == "-") return {};
    std::string bytes;
    // Takes two digits per byte, so "c3a9" becomes the bytes C3 and A9; `std::stoi` throws on a
    // pair such as "zz".
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // `done` is tested before the deadline, so it runs at least once even with a zero timeout. A
    // `done` that blocks can overrun the limit, as the clock is read only between calls.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

FieldHelper::FieldHelper(const std::string& window_class) {
    int in_pipe[2];
    int out_pipe[2];
    // O_CLOEXEC keeps these descriptors out of helpers started later; one that inherited our write
    // end would keep this helper from seeing its input end. The copies dup2 makes for stdin and
    // stdout lose the flag and survive the exec.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    const std::string program = helper_path().string();
    std::vector<std::string> args{program};
    if (!window_class.empty()) args.insert(args.end(), {"--class", window_class});
    std::vector<char*> argv;
    // `argv` points into the strings of `args`, so `args` must not change from here until the
    // spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. Were our copy of its output end left open, `read` would never
    // report the end after the helper exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    _to_helper = in_pipe[1];
    _from_helper = out_pipe[0];
    if (spawned != 0) {
        _pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
    // Taking this line here also keeps it from being mistaken for the reply to the first command.
    // Its second word is the window id in decimal that `focus` gives to xdotool.
    const auto ready = words_of(_read_line());
    if (ready.size() != 2 || ready[0] != "ready") throw std::runtime_error("the field helper did not start");
    _window = std::stoul(ready[1]);
}

FieldHelper::~FieldHelper() {
    if (_to_helper >= 0) {
        const std::string quit = "quit\n";
        [[maybe_unused]] const auto written = write(_to_helper, quit.data(), quit.size());
        close(_to_helper);
    }
    if (_pid > 0) {
        // The helper may have to hand its clipboard over to us first, so keep serving.
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the wait goes on; once it
        // returns the pid, the child is reaped and must not be waited for again.
        const bool ended = serve_until([&] { return waitpid(_pid, &status, WNOHANG) == _pid; },
                                       std::chrono::seconds(5));
        if (!ended) {
            kill(_pid, SIGKILL);
            // Blocks until the killed child is reaped, so that no zombie stays behind.
            waitpid(_pid, &status, 0);
        }
    }
    if (_from_helper >= 0) close(_from_helper);
}

// `line` must hold no line break of its own: the helper would see two commands and send two
// replies, and later requests would each get the reply before theirs.
std::string FieldHelper::request(const std::string& line) {
    const std::string sent = line + "\n";
    if (write(_to_helper, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
        throw std::runtime_error("the field helper stopped listening");
    }
    return _read_line();
}

std::string FieldHelper::_read_line() {
    const auto deadline = std::chrono::steady_clock::now() + REPLY_TIMEOUT;
    for (;;) {
        // Bytes after the first line break stay in `_buffer` for the next call: from "ok\ntext
        // 6869\n" this returns "ok" and keeps "text 6869\n".
        const auto end = _buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            return line;
        }
        if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("the field helper did not answer");
        QCoreApplication::processEvents();
        pollfd ready{_from_helper, POLLIN, 0};
        // Waits 2 ms at most, so that Qt events are handled again soon even while the helper is
        // silent.
        if (poll(&ready, 1, 2) > 0) {
            char chunk[4096];
            const ssize_t count = read(_from_helper, chunk, sizeof chunk);
            if (count <= 0) throw std::runtime_error("the field helper ended");
            _buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }
}

void FieldHelper::focus() {
    const std::string command = "xdotool windowfocus " + std::to_string(_window);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool windowfocus failed");
    request("focus");
    // The focus change reaches the helper as an event after xdotool returns, so its state is
    // polled until both the window is active and the field has the focus.
    const bool focused = serve_until([&] { return request("status") == "status 1 1"; }, std::chrono::seconds(5));
    if (!focused) throw std::runtime_error("the field helper never got the keyboard focus");
}

std::string FieldHelper::text() {
    const auto words = words_of(request("text"));
    if (words.size() != 2 || words[0] != "text") throw std::runtime_error("unexpected reply to text");
    return from_hex(words[1]);
}

void FieldHelper::set_text(const std::string& text) { request("set " + to_hex(text)); }

void FieldHelper::select_all() { request("select"); }

void FieldHelper::own_clipboard(const std::string& text, const std::string& png) {
    request("own " + to_hex(text) + " " + to_hex(png));
}

std::string FieldHelper::read_format(const std::string& format) {
    const auto words = words_of(request("readformat " + to_hex(format)));
    if (words.size() != 2 || words[0] != "data") throw std::runtime_error("unexpected reply to readformat");
    return from_hex(words[1]);
}

void FieldHelper::own_formats(const std::vector<std::pair<std::string, std::string>>& formats,
                              std::chrono::milliseconds delay) {
    std::string line = "ownformats " + std::to_string(delay.count());
    // Offering "hi" as text/plain without delay sends "ownformats 0 746578742f706c61696e 6869".
    for (const auto& [format, bytes] : formats) line += " " + to_hex(format) + " " + to_hex(bytes);
    request(line);
}

void FieldHelper::own_refusing() { request("ownrefusing"); }

ClipboardSeen FieldHelper::read_clipboard() {
    const auto words = words_of(request("read"));
    if (words.size() != 4 || words[0] != "clip") throw std::runtime_error("unexpected reply to read");
    return {from_hex(words[1]), from_hex(words[2]), from_hex(words[3])};
}

std::string FieldHelper::keys() {
    const auto words = words_of(request("keys"));
    if (words.size() != 2 || words[0] != "keys") throw std::runtime_error("unexpected reply to keys");
    return from_hex(words[1]);
}

// A timeout does not throw: the last text seen is returned, so the caller's comparison can show
// what the field really held.
std::string FieldHelper::wait_for_text(const std::string& expected) {
    std::string seen;
    serve_until(
        [&] {
            seen = text();
            return seen == expected;
        },
        std::chrono::seconds(3));
    return seen;
}

}  // namespace quillory::test
