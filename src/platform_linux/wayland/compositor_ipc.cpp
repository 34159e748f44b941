/*
 * Asks Sway or Hyprland over its Unix socket which application has the focus. Each query connects,
 * sends one request, reads the reply and passes the JSON to a parser that works on text alone. One
 * deadline, fixed at the start, covers the sending and receiving together. The parsers tell an
 * unusable reply (nullopt) from one without a window (""), but the socket functions turn both, and
 * every failure they detect, into "".
 */
#include "platform_linux/wayland/compositor_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/util/unique_fd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quillory {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Deeper than any real window tree.
constexpr int MAX_TREE_DEPTH = 64;
// Larger than any real tree; a reply beyond it is not read.
constexpr std::uint32_t MAX_REPLY_BYTES = 16U * 1024U * 1024U;
// Opens every message in both directions, followed by two 32-bit numbers: the payload's length and
// the message type.
constexpr std::string_view SWAY_MAGIC = "i3-ipc";
constexpr std::uint32_t SWAY_GET_TREE = 4;

// A member that is absent, null or of another type reads as empty, so callers need only one test
// before falling back.
std::string string_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

// The focused node under `node`: nullptr when none is focused below it.
const Json* find_focused(const Json& node, int depth) {
    if (!node.is_object() || depth > MAX_TREE_DEPTH) return nullptr;
    const auto focused = node.find("focused");
    // A focused node is returned before its children are looked at, so the outermost one on a path
    // wins.
    if (focused != node.end() && focused->is_boolean() && focused->get<bool>()) return &node;
    // Sway lists floating windows apart from tiled ones; without the second list a focused
    // floating window would not be found.
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto list = node.find(children);
        if (list == node.end() || !list->is_array()) continue;
        for (const Json& child : *list) {
            if (const Json* found = find_focused(child, depth + 1)) return found;
        }
    }
    return nullptr;
}

// Never negative, because poll takes a negative timeout as waiting forever; 0 makes it check once
// and return.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected Unix socket, or -1.
int connect_unix(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for the closing zero, which comes from the zeroed struct and not
    // from the copy. With Linux's 108-byte field the longest path is 107 bytes.
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, remaining_ms(deadline)) <= 0) return false;
        // MSG_NOSIGNAL makes a closed peer an error return; otherwise SIGPIPE would end the
        // process by default.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes, or up to end of stream when `size` is unset.
bool receive(int fd, std::string& into, std::optional<std::size_t> size, Clock::time_point deadline) {
    char buffer[65536];
    while (!size || into.size() < *size) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, remaining_ms(deadline)) <= 0) return false;
        // With a size set, no more than the missing bytes are taken, so reading Sway's header
        // leaves the payload in the socket for the next call.
        const std::size_t want = size ? std::min(sizeof buffer, *size - into.size()) : sizeof buffer;
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n < 0) return false;
        // End of stream is the expected finish without a size, but a truncated message with one.
        if (n == 0) return !size;
        into.append(buffer, static_cast<std::size_t>(n));
        if (into.size() > MAX_REPLY_BYTES) return false;
    }
    return true;
}

// Copied, since the offset may be unaligned (Sway's length starts at byte 6), and read in the
// machine's own byte order, as the request is written. The caller makes sure that four bytes
// follow `at`.
std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

std::optional<std::string> focused_app_in_sway_tree(std::string_view json) {
    const Json tree = Json::parse(json, nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) return std::nullopt;
    const Json* focused = find_focused(tree, 0);
    if (!focused) return std::string{};
    // Native Wayland windows carry an app_id. XWayland windows have none, so their X11 class is
    // used, then the instance.
    if (std::string app_id = string_member(*focused, "app_id"); !app_id.empty()) return app_id;
    const auto properties = focused->find("window_properties");
    if (properties != focused->end() && properties->is_object()) {
        if (std::string klass = string_member(*properties, "class"); !klass.empty()) return klass;
        return string_member(*properties, "instance");
    }
    // A workspace or output holds focus: no window.
    return std::string{};
}

// The class a window has now comes first, the one it opened with second. An empty object is a
// valid reply without a window and gives "", not nullopt.
std::optional<std::string> active_class_in_hyprland_reply(std::string_view json) {
    const Json reply = Json::parse(json, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    if (std::string klass = string_member(reply, "class"); !klass.empty()) return klass;
    return string_member(reply, "initialClass");
}

std::string sway_focused_app(const std::string& socket_path, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const UniqueFd socket(connect_unix(socket_path));
    if (socket.get() < 0) return {};
    std::string request(SWAY_MAGIC);
    // No payload, so the length is 0; magic and header make a request of 6 + 8 = 14 bytes.
    const std::uint32_t header[2] = {0, SWAY_GET_TREE};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    if (!send_all(socket.get(), request, deadline)) return {};
    std::string reply_header;
    const std::size_t header_size = SWAY_MAGIC.size() + 2 * sizeof(std::uint32_t);
    if (!receive(socket.get(), reply_header, header_size, deadline)) return {};
    if (reply_header.compare(0, SWAY_MAGIC.size(), SWAY_MAGIC) != 0) return {};
    const std::uint32_t length = read_u32(reply_header, SWAY_MAGIC.size());
    // Both fields are checked before the payload is read, so a reply of another type or an
    // excessive length is dropped unread.
    if (read_u32(reply_header, SWAY_MAGIC.size() + 4) != SWAY_GET_TREE || length > MAX_REPLY_BYTES) return {};
    std::string payload;
    if (!receive(socket.get(), payload, length, deadline)) return {};
    return focused_app_in_sway_tree(payload).value_or("");
}

std::string hyprland_active_app(const std::string& socket_path, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const UniqueFd socket(connect_unix(socket_path));
    if (socket.get() < 0) return {};
    if (!send_all(socket.get(), "j/activewindow", deadline)) return {};
    std::string reply;
    // Hyprland's reply has no length in front; it ends when the compositor closes the connection.
    if (!receive(socket.get(), reply, std::nullopt, deadline)) return {};
    return active_class_in_hyprland_reply(reply).value_or("");
}

std::string hyprland_socket_path(const std::string& signature) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string current = std::string(runtime ? runtime : "") + "/hypr/" + signature + "/.socket.sock";
    // With signature "abc" and runtime directory /run/user/1000 this tests
    // /run/user/1000/hypr/abc/.socket.sock. If it is absent, or the variable is unset, the path
    // under /tmp is returned without testing it.
    if (runtime && std::filesystem::exists(current)) return current;
    return "/tmp/hypr/" + signature + "/.socket.sock";
}

}  // namespace quillory
