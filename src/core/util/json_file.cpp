#include "core/util/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "core/util/json_nesting.h"

namespace quillory {
namespace {

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole content of a regular file of at most MAX_JSON_FILE_BYTES bytes. The file is
// opened without waiting (a FIFO would otherwise block until a writer appears) and checked
// after opening, so what is read is what was checked.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& file) {
    FileDescriptor opened{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (opened.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > MAX_JSON_FILE_BYTES) return std::nullopt;

    // The file may grow while it is read: reading stops one chunk past the cap at most.
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 8192> chunk{};
    while (text.size() <= MAX_JSON_FILE_BYTES) {
        const ssize_t got = ::read(opened.fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (text.size() > MAX_JSON_FILE_BYTES) return std::nullopt;
    return text;
}

}  // namespace

std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& file) {
    try {
        const auto text = read_small_regular_file(file);
        if (!text || !json_nesting_within(*text)) return std::nullopt;
        auto value = nlohmann::ordered_json::parse(*text, nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        // An allocation failure: unreadable.
        return std::nullopt;
    }
}

}  // namespace quillory
