#pragma once

#include <span>
#include <string>

#include "core/platform/notifier.h"

namespace quillory {

// A clip whose every sample stays below this is digital silence: about three steps of the
// 16-bit upload (−80 dBFS). A muted or disconnected input delivers exact zeros, or a step of
// dither at most; a working microphone in a quiet room peaks well above this within the
// second a clip lasts at least.
inline constexpr float SILENT_MICROPHONE_PEAK = 1.0e-4F;

// True when no sample reaches SILENT_MICROPHONE_PEAK in magnitude. NaN counts as silence
// (the encoder writes it as zero); an empty clip is silent.
bool is_digital_silence(std::span<const float> clip);

// What the user is told instead of uploading such a clip; `device_name` is the input the
// recorder opened (empty when it cannot say).
Notification silent_microphone_notification(const std::string& device_name);

}  // namespace quillory
