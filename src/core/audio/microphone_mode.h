#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// When the microphone stream is open.
enum class MicrophoneMode {
    // Open from start to exit: every recording begins with the second before the press.
    keep_ready,
    // Open only while a recording runs: nothing listens while idle; a recording begins at
    // the first sample captured after the press.
    release_when_idle,
    // Opened by a press and kept open (with its pre-roll) until no recording has been made
    // for the idle time; the first recording after a release has no pre-roll.
    adaptive,
};

inline constexpr MicrophoneMode DEFAULT_MICROPHONE_MODE = MicrophoneMode::keep_ready;
inline constexpr std::chrono::seconds DEFAULT_MICROPHONE_IDLE_RELEASE{300};

// The stored name ("keep_ready", "release_when_idle", "adaptive").
const char* to_string(MicrophoneMode mode);
// The mode a stored name stands for; nullopt for any other text.
std::optional<MicrophoneMode> parse_microphone_mode(std::string_view name);

}  // namespace quillory
