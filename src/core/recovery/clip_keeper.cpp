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
#include <set>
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
constexpr int NAME_ATTEMPTS = 100;
// A 120-second recording with its pre-roll is under 4 MB; anything far larger is no clip
// of ours and is not read into memory.
constexpr std::uintmax_t MAX_CLIP_BYTES = std::uintmax_t{16} * 1024 * 1024;
constexpr std::size_t WAV_HEADER_BYTES = 44;
// A temporary file older than this was left by a run that died while writing it.
constexpr auto STALE_TEMPORARY = std::chrono::minutes(10);

// Kept names all have the same width, so that the next number never needs a longer name
// that the listing would not recognise.
constexpr std::size_t DIGITS = 6;
constexpr std::uint64_t HIGHEST_NUMBER = 999'999;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The number a name of the kept form carries. `exact`: only our own spelling; otherwise also
// names a case-insensitive file system takes for it ("Dictation-000002.WAV").
std::optional<std::uint64_t> number_in(const std::string& name, bool exact) {
    if (name.size() <= PREFIX.size() + DIGITS) return std::nullopt;
    const std::string_view prefix = std::string_view(name).substr(0, PREFIX.size());
    const std::string_view suffix = std::string_view(name).substr(PREFIX.size() + DIGITS);
    const auto same = [exact](std::string_view a, std::string_view b) { return exact ? a == b : equals_ignoring_case(a, b); };
    const bool matches = same(prefix, PREFIX) && (same(suffix, WAV_SUFFIX) || same(suffix, FLAC_SUFFIX));
    const std::string digits = name.substr(PREFIX.size(), DIGITS);
    if (!matches || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::stoull(digits);
}

std::optional<std::uint64_t> number_of(const fs::path& file) { return number_in(file.filename().string(), true); }

fs::path name_for(const fs::path& folder, std::uint64_t number, std::string_view suffix) {
    std::string digits = std::to_string(number);
    digits.insert(0, DIGITS - digits.size(), '0');
    return folder / (std::string(PREFIX) + digits + std::string(suffix));
}

// The number for the next recording: one past the highest number any entry of the folder
// holds, whatever it is (a link, a folder, a name in other case), so that link() finds the
// name free. Past the highest number a name can hold, the lowest number nobody holds.
std::optional<std::uint64_t> next_free_number(const fs::path& folder) {
    std::set<std::uint64_t> taken;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (const auto number = number_in(it->path().filename().string(), false)) taken.insert(*number);
    }
    if (taken.empty()) return 1;
    if (*taken.rbegin() < HIGHEST_NUMBER) return *taken.rbegin() + 1;
    for (std::uint64_t number = 1; number <= HIGHEST_NUMBER; ++number) {
        if (!taken.contains(number)) return number;
    }
    return std::nullopt;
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

    // Another thread or process may take the same name first; then the next one is tried.
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const auto number = next_free_number(_folder);
        if (!number) break;
        const fs::path file = name_for(_folder, *number, suffix);
        if (::link(incoming.c_str(), file.c_str()) == 0) {
            _prune(file);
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

void ClipKeeper::_prune(const fs::path& just_kept) const {
    const auto files = numbered_files(_folder);
    std::error_code ignored;
    for (std::size_t i = MAX_KEPT; i < files.size(); ++i) {
        if (files[i].file != just_kept) fs::remove(files[i].file, ignored);
    }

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
