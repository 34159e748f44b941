#include "core/ui/bar_animation.h"

#include <algorithm>
#include <cmath>

namespace quillory {

BarAnimation::Heights BarAnimation::_filled(double value) {
    Heights heights{};
    heights.fill(value);
    return heights;
}

void BarAnimation::step(double level, RandomSource& random) {
    _phase += PHASE_STEP;
    const double a = level;
    const double base = 0.15 + 0.3 * a;
    for (int i = 0; i < BAR_COUNT; ++i) {
        const double wave = 0.5 * std::sin(_phase + 0.5 * i) + 0.5;
        const double noise = random.uniform(-NOISE, NOISE) * a;
        _target_heights[i] = std::clamp(base + wave * a * 0.5 + noise, MIN_TARGET, MAX_TARGET);
    }
    for (int i = 0; i < BAR_COUNT; ++i) {
        _bar_heights[i] += EASING * (_target_heights[i] - _bar_heights[i]);
    }
}

double clamp_level(double level) {
    if (std::isnan(level)) return 0;
    return std::clamp(level, 0.0, 1.0);
}

}  // namespace quillory
