#include "core/lifecycle/login_file.h"

#include "core/util/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillory::login_file {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& file, int error) {
    throw std::filesystem::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

}  // namespace

bool is_present(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

void write(const std::filesystem::path& file, std::string_view content) {
    // Whole or not at all: a partial file (a full disk) would read as the setting being on.
    try {
        write_file_atomically(file, content);
    } catch (const std::filesystem::filesystem_error&) {
        throw;
    } catch (const std::system_error& e) {
        throw std::filesystem::filesystem_error(e.what(), file, e.code());
    }
}

void remove(const std::filesystem::path& file) {
    // unlink rather than std::filesystem::remove, which would also delete an empty folder.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) fail("cannot delete", file, errno);
}

}  // namespace quillory::login_file
