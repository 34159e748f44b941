#include "core/stores/restore_token_store.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/log_line.h"

namespace quillory {
namespace {

void log_ignored(const std::filesystem::path& file, const std::string& why) {
    log_line("[Keystrokes] Ignoring the stored remote-control token in " + file.string() + " (" + why +
             "); the desktop will ask again");
}

}  // namespace

RestoreTokenStore::RestoreTokenStore(std::filesystem::path file) : _file(std::move(file)) {}

bool is_valid_restore_token(const std::string& token) {
    if (token.empty() || token.size() > MAX_RESTORE_TOKEN_BYTES) return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

std::optional<std::string> RestoreTokenStore::load() const {
    std::error_code error;
    const auto status = std::filesystem::status(_file, error);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (error || status.type() != std::filesystem::file_type::regular) {
        log_ignored(_file, error ? error.message() : "not a regular file");
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(_file, error);
    if (error || size > MAX_RESTORE_TOKEN_BYTES + 1) {
        log_ignored(_file, error ? error.message() : "too large");
        return std::nullopt;
    }
    std::ifstream in(_file, std::ios::binary);
    std::string token(static_cast<std::size_t>(size), '\0');
    if (!in.read(token.data(), static_cast<std::streamsize>(token.size()))) {
        log_ignored(_file, "cannot be read");
        return std::nullopt;
    }
    if (!token.empty() && token.back() == '\n') token.pop_back();
    if (!is_valid_restore_token(token)) {
        log_ignored(_file, "not a token");
        return std::nullopt;
    }
    return token;
}

void RestoreTokenStore::save(const std::string& token) const {
    if (!is_valid_restore_token(token)) {
        log_line("[Keystrokes] The desktop handed out a remote-control token that cannot be kept; it will ask again");
        return;
    }
    try {
        write_file_atomically(_file, token + "\n");
    } catch (const std::exception& e) {
        log_line("[Keystrokes] Failed to save the remote-control token: " + std::string(e.what()));
    }
}

}  // namespace quillory
