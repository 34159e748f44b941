#include "core/recovery/clip_keeper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/audio/flac_codec.h"
#include "core/util/atomic_file.h"
#include "core/util/uuid.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PREFIX = "dictation-";
constexpr std::string_view WAV_SUFFIX = ".wav";
constexpr std::string_view FLAC_SUFFIX = ".flac";
constexpr std::size_t MAX_DIGITS = 18;  // fits a 64-bit number
constexpr int NAME_ATTEMPTS = 100;
// A 120-second recording with its pre-roll is under 4 MB; anything far larger is no clip
// of ours and is not read into memory.
constexpr std::uintmax_t MAX_CLIP_BYTES = std::uintmax_t{16} * 1024 * 1024;
constexpr std::size_t WAV_HEADER_BYTES = 44;
// A temporary file older than this was left by a run that died while writing it.
constexpr auto STALE_TEMPORARY = std::chrono::minutes(10);

std::optional<std::uint64_t> number_of(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::string_view suffix = name.ends_with(FLAC_SUFFIX) ? FLAC_SUFFIX : WAV_SUFFIX;
    if (name.size() <= PREFIX.size() + suffix.size() || !name.starts_with(PREFIX) || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string digits = name.substr(PREFIX.size(), name.size() - PREFIX.size() - suffix.size());
    if (digits.size() > MAX_DIGITS ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::stoull(digits);
}

fs::path name_for(const fs::path& folder, std::uint64_t number, std::string_view suffix) {
    std::string digits = std::to_string(number);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return folder / (std::string(PREFIX) + digits + std::string(suffix));
}

bool is_wav(std::string_view bytes) {
    return bytes.size() >= WAV_HEADER_BYTES && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE";
}

bool is_plain_file(const fs::path& file) {
    std::error_code error;
    return fs::symlink_status(file, error).type() == fs::file_type::regular;
}

struct Numbered {
    std::uint64_t number;
    fs::path file;
};

// The kept files, highest number (newest) first. Links and folders are not ours to touch.
std::vector<Numbered> numbered_files(const fs::path& folder) {
    std::vector<Numbered> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto number = number_of(it->path());
        if (number && is_plain_file(it->path())) files.push_back({*number, it->path()});
    }
    std::sort(files.begin(), files.end(), [](const Numbered& a, const Numbered& b) { return a.number > b.number; });
    return files;
}

void make_private_folder(const fs::path& folder) {
    fs::create_directories(folder);
    if (::chmod(folder.c_str(), S_IRWXU) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot restrict the permission of " + folder.string());
    }
}

}  // namespace

ClipKeeper::ClipKeeper(fs::path folder) : _folder(folder.lexically_normal()) {
    // "/state/clips/" and "/state/clips" name the same folder; `remove` compares parents.
    if (!_folder.has_filename() && _folder.has_parent_path() && _folder != _folder.root_path()) {
        _folder = _folder.parent_path();
    }
}

fs::path ClipKeeper::keep(std::span<const std::uint8_t> audio) const {
    make_private_folder(_folder);
    // The content goes in under a name nobody else uses (600 from the first byte, flushed),
    // then takes its final name with link(), which never replaces an existing file: two
    // recordings kept at once end up under different numbers.
    const fs::path incoming = _folder / (".incoming-" + random_uuid_v4() + ".wav");
    write_file_atomically(incoming, std::string_view(reinterpret_cast<const char*>(audio.data()), audio.size()));
    const std::string_view suffix = is_flac(audio) ? FLAC_SUFFIX : WAV_SUFFIX;
    struct RemoveIncoming {
        const fs::path& path;
        ~RemoveIncoming() { ::unlink(path.c_str()); }
    } remove_incoming{incoming};

    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const auto files = numbered_files(_folder);
        const fs::path file = name_for(_folder, files.empty() ? 1 : files.front().number + 1, suffix);
        if (::link(incoming.c_str(), file.c_str()) == 0) {
            _prune();
            return file;
        }
        if (errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), "cannot keep the recording as " + file.string());
        }
    }
    throw std::runtime_error("cannot find a free name for the recording in " + _folder.string());
}

std::vector<fs::path> ClipKeeper::kept() const {
    std::vector<fs::path> files;
    for (auto& entry : numbered_files(_folder)) files.push_back(std::move(entry.file));
    return files;
}

std::vector<std::uint8_t> ClipKeeper::read(const fs::path& clip) const {
    const std::string name = clip.filename().string();
    std::error_code error;
    if (!is_plain_file(clip)) throw std::runtime_error("The kept recording " + name + " is gone");
    const auto size = fs::file_size(clip, error);
    if (error) throw std::runtime_error("Cannot read the kept recording " + name + ": " + error.message());
    if (size > MAX_CLIP_BYTES) throw std::runtime_error("The kept recording " + name + " is too large");

    std::ifstream in(clip, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("Cannot read the kept recording " + name);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!is_wav(view) && !is_flac(bytes)) {
        throw std::runtime_error("The kept recording " + name + " is neither a WAV nor a FLAC file");
    }
    return bytes;
}

void ClipKeeper::remove(const fs::path& clip) const {
    // Only our own files, by the name we gave them.
    if (clip.parent_path() != _folder || !number_of(clip)) return;
    std::error_code ignored;
    fs::remove(clip, ignored);
}

void ClipKeeper::_prune() const {
    const auto files = numbered_files(_folder);
    std::error_code ignored;
    for (std::size_t i = MAX_KEPT; i < files.size(); ++i) fs::remove(files[i].file, ignored);

    // Temporary files that a run which died while writing left behind.
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(_folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(".") || !is_plain_file(it->path())) continue;
        std::error_code time_error;
        const auto written = fs::last_write_time(it->path(), time_error);
        if (!time_error && now - written > STALE_TEMPORARY) fs::remove(it->path(), ignored);
    }
}

}  // namespace quillory
