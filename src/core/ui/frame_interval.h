#pragma once

#include <chrono>

namespace quillory {

// Both floating indicators animate at about 30 frames per second on a main-thread timer.
inline constexpr std::chrono::milliseconds FRAME_INTERVAL{33};

}  // namespace quillory
