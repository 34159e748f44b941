/*
 * Maps each microphone mode to its stored name and back. Parsing compares against `to_string`, so
 * each spelling is written once for both directions.
 */
#include "core/audio/microphone_mode.h"

namespace quillory {

const char* to_string(MicrophoneMode mode) {
    switch (mode) {
        case MicrophoneMode::keep_ready: return "keep_ready";
        case MicrophoneMode::release_when_idle: return "release_when_idle";
        case MicrophoneMode::adaptive: return "adaptive";
    }
    return "keep_ready";
}

std::optional<MicrophoneMode> parse_microphone_mode(std::string_view name) {
    // A mode missing from this list parses as nullopt even if `to_string` names it.
    for (const auto mode : {MicrophoneMode::keep_ready, MicrophoneMode::release_when_idle, MicrophoneMode::adaptive}) {
        if (name == to_string(mode)) return mode;
    }
    return std::nullopt;
}

}  // namespace quillory
