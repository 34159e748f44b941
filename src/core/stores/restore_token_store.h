#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillory {

// The largest token a desktop hands out that is kept; real ones are a UUID's length.
inline constexpr std::size_t MAX_RESTORE_TOKEN_BYTES = 4096;

// The token that lets a desktop's remote-control session start again without asking the
// user, as a one-line file readable by its owner only. A desktop's token is good for one
// start: each start hands out the next one, which replaces it. Never throws: a file that
// is missing reads as no token; one that is unreadable, not a regular file, too large or
// not one line of printable ASCII reads as no token too, said in one log line (the desktop
// then asks the user once more and the next token replaces the damaged file); a write that
// fails is logged.
class RestoreTokenStore {
public:
    explicit RestoreTokenStore(std::filesystem::path file);

    std::optional<std::string> load() const;
    void save(const std::string& token) const;
    const std::filesystem::path& file() const { return _file; }

private:
    std::filesystem::path _file;
};

// Whether `token` is a token worth keeping: non-empty, at most MAX_RESTORE_TOKEN_BYTES,
// printable ASCII without spaces.
bool is_valid_restore_token(const std::string& token);

}  // namespace quillory
