#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"  // ScratchDir

namespace quillory::test {

// Real recordings shipped with alsa-utils: a human voice and white noise.
inline const std::filesystem::path ALSA_VOICE = "/usr/share/sounds/alsa/Front_Center.wav";
inline const std::filesystem::path ALSA_NOISE = "/usr/share/sounds/alsa/Noise.wav";

// Converts any file sox reads to 16 kHz mono 32-bit float samples (through `dir`).
// Throws std::runtime_error when sox fails.
std::vector<float> load_samples_16k(const std::filesystem::path& source, const std::filesystem::path& dir);
// The same at another sample rate.
std::vector<float> load_samples(const std::filesystem::path& source, const std::filesystem::path& dir, int rate);

// Speaks `text` with espeak-ng into a WAV file in `dir` and returns its path.
std::filesystem::path speak_to_wav(const std::string& text, const std::filesystem::path& dir,
                                   const std::string& name = "speech.wav");

// Runs a shell command line; returns its exit status.
int run_command(const std::string& command_line);

// Single-quotes a word for the shell.
std::string shell_quote(const std::string& word);

}  // namespace quillory::test
