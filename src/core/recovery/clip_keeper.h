#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quillory {

// Keeps the recordings (FLAC or WAV files, as they were uploaded) of dictations whose text
// never arrived, so they can be sent again: one file per recording in its own folder (mode
// 700), each file owner-only (600) from its first byte on disk, named
// `dictation-<number>.flac` or `dictation-<number>.wav` with a six-digit number that grows
// with every recording kept. Only the MAX_KEPT newest stay; keeping one more deletes the oldest.
//
// All state is on disk, so any thread may use it at once: a file appears under its final
// name only once complete (written to a temporary file created with O_EXCL, flushed, then
// hard-linked to a name no other file holds), and two threads keeping at the same moment
// take different numbers.
class ClipKeeper {
public:
    static constexpr std::size_t MAX_KEPT = 5;

    explicit ClipKeeper(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return _folder; }

    // Stores one recording and drops the oldest beyond MAX_KEPT; returns the new file.
    // Throws std::system_error / std::filesystem::filesystem_error when it cannot.
    std::filesystem::path keep(std::span<const std::uint8_t> audio) const;

    // The kept recordings, newest first. Nothing when the folder does not exist.
    std::vector<std::filesystem::path> kept() const;

    // The bytes of a kept recording. Throws std::runtime_error (with the reason) when the
    // file is gone, unreadable, too large or neither a WAV nor a FLAC file.
    std::vector<std::uint8_t> read(const std::filesystem::path& clip) const;

    // Deletes a kept recording; a file already gone is fine. Never throws.
    void remove(const std::filesystem::path& clip) const;

private:
    // Drops the oldest beyond MAX_KEPT, never the recording just kept.
    void _prune(const std::filesystem::path& just_kept) const;

    std::filesystem::path _folder;
};

}  // namespace quillory
