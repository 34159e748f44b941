#include "core/recovery/silent_microphone.h"

#include <algorithm>
#include <cmath>

namespace quillory {

bool is_digital_silence(std::span<const float> clip) {
    // Written as "not at or above" so that NaN, which compares false, counts as silence.
    return std::none_of(clip.begin(), clip.end(),
                        [](float sample) { return std::fabs(sample) >= SILENT_MICROPHONE_PEAK; });
}

Notification silent_microphone_notification(const std::string& device_name) {
    const std::string source = device_name.empty() ? "the input device" : "\u201C" + device_name + "\u201D";
    return {"Quillory", "Microphone is silent",
            "No sound came from " + source + ". Check that the microphone is connected and not muted."};
}

}  // namespace quillory
