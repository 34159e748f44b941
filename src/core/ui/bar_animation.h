#pragma once

#include <array>

#include "core/ui/random_source.h"

namespace quillory {

// The level bars of the recording indicator: each frame every bar moves 40 % of the way
// toward a target made of a base that grows with the level, a travelling sine wave and
// some jitter, both scaled by the level.
class BarAnimation {
public:
    static constexpr int BAR_COUNT = 20;
    static constexpr double START_HEIGHT = 0.3;
    static constexpr double PHASE_STEP = 0.3;
    static constexpr double NOISE = 0.1;
    static constexpr double MIN_TARGET = 0.1;
    static constexpr double MAX_TARGET = 0.95;
    static constexpr double EASING = 0.4;

    using Heights = std::array<double, BAR_COUNT>;

    // Advances one frame at `level` (0..1); draws one jitter value per bar from `random`.
    void step(double level, RandomSource& random);

    // Heights as fractions of the waveform's height.
    const Heights& bar_heights() const { return _bar_heights; }
    const Heights& target_heights() const { return _target_heights; }
    double phase() const { return _phase; }

private:
    static Heights _filled(double value);

    Heights _bar_heights = _filled(START_HEIGHT);
    Heights _target_heights = _filled(START_HEIGHT);
    double _phase = 0;
};

// A reported audio level as the indicator uses it: within 0..1; not-a-number counts as silence.
double clamp_level(double level);

}  // namespace quillory
