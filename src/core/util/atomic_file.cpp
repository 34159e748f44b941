#include "core/util/atomic_file.h"

#include "core/util/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quillory {
namespace {

constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The temporary file's path, unlinked on scope exit unless it was renamed into place.
class TempPath {
public:
    explicit TempPath(std::filesystem::path path) : _path(std::move(path)) {}
    ~TempPath() {
        if (!_path.empty()) ::unlink(_path.c_str());
    }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

    const std::filesystem::path& get() const { return _path; }
    void release() { _path.clear(); }

private:
    std::filesystem::path _path;
};

void write_all(int fd, std::string_view content, const std::filesystem::path& where) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "cannot write " + where.string());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Makes the rename itself durable. Best effort: some file systems refuse to sync a folder.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const UniqueFd guard(fd);
    static_cast<void>(::fsync(fd));
}

}  // namespace

void write_file_atomically(const std::filesystem::path& file, std::string_view content,
                           const TempFileObserver& on_temp_created) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    std::filesystem::create_directories(folder);

    // mkstemp creates the file with O_EXCL and mode 600 (the umask can only narrow it);
    // fchmod below pins it to exactly 600 before a single byte of content is written.
    std::string name_template = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> buffer(name_template.begin(), name_template.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) throw_errno(errno, "cannot create a temporary file in " + folder.string());
    UniqueFd descriptor(fd);
    TempPath temp(std::filesystem::path(buffer.data()));

    if (::fchmod(descriptor.get(), kOwnerReadWrite) != 0) {
        throw_errno(errno, "cannot restrict the permission of " + temp.get().string());
    }
    if (on_temp_created) on_temp_created(temp.get());

    write_all(descriptor.get(), content, temp.get());
    if (::fsync(descriptor.get()) != 0) throw_errno(errno, "cannot flush " + temp.get().string());
    if (!descriptor.close()) throw_errno(errno, "cannot close " + temp.get().string());
    if (::rename(temp.get().c_str(), file.c_str()) != 0) {
        throw_errno(errno, "cannot replace " + file.string());
    }
    temp.release();
    sync_folder(folder);
}

}  // namespace quillory
