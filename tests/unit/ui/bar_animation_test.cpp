#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/ui/bar_animation.h"
#include "fakes/scripted_random.h"

namespace quillory::test {
namespace {

constexpr double EPS = 1e-9;

TEST(BarAnimation, StartsAtThirtyPercentWithPhaseZero) {
    BarAnimation bars;
    for (int i = 0; i < BarAnimation::BAR_COUNT; ++i) {
        EXPECT_EQ(bars.bar_heights()[i], 0.3);
        EXPECT_EQ(bars.target_heights()[i], 0.3);
    }
    EXPECT_EQ(bars.phase(), 0);
}

// In silence every target is 0.15 and each frame closes 40 % of the gap:
// 0.15 + 0.15 * 0.6^n after n frames, whatever the jitter says.
TEST(BarAnimation, SilenceSettlesEveryBarAtFifteenPercent) {
    struct Case {
        int frames;
        double height;
    };
    const Case cases[] = {{1, 0.24}, {2, 0.204}, {3, 0.1824}, {10, 0.15 + 0.15 * std::pow(0.6, 10)}, {200, 0.15}};
    for (const Case& c : cases) {
        BarAnimation bars;
        ScriptedRandom random({0.1, -0.1, 0.07});
        for (int n = 0; n < c.frames; ++n) bars.step(0.0, random);
        for (int i = 0; i < BarAnimation::BAR_COUNT; ++i) {
            EXPECT_NEAR(bars.bar_heights()[i], c.height, EPS) << c.frames << " frames, bar " << i;
            EXPECT_NEAR(bars.target_heights()[i], 0.15, EPS);
        }
        EXPECT_NEAR(bars.phase(), 0.3 * c.frames, EPS);
    }
}

// Full level, one frame (phase 0.3): target = 0.45 + 0.5 * (0.5 sin(0.3 + 0.5 i) + 0.5) + u,
// height = 0.3 + 0.4 * (target - 0.3).
TEST(BarAnimation, FullLevelFirstFrameTable) {
    struct Case {
        double jitter;
        int bar;
        double target;
        double height;
    };
    const Case cases[] = {
        {0.0, 0, 0.7738800517, 0.4895520207},  // sin(0.3) = 0.2955202067
        {0.1, 0, 0.8738800517, 0.5295520207},
        {-0.1, 0, 0.6738800517, 0.4495520207},
        {0.0, 3, 0.9434619077, 0.5573847631},  // sin(1.8) = 0.9738476309
        {0.1, 3, 0.95, 0.56},                  // 1.0434... capped
        {0.0, 9, 0.4509588478, 0.3603835391},  // sin(4.8) = -0.9961646088
        {-0.1, 9, 0.3509588478, 0.3203835391},
    };
    for (const Case& c : cases) {
        BarAnimation bars;
        ScriptedRandom random({c.jitter});
        bars.step(1.0, random);
        EXPECT_NEAR(bars.target_heights()[c.bar], c.target, 1e-9) << "bar " << c.bar << " jitter " << c.jitter;
        EXPECT_NEAR(bars.bar_heights()[c.bar], c.height, 1e-9) << "bar " << c.bar << " jitter " << c.jitter;
    }
}

TEST(BarAnimation, HalfLevelScalesWaveAndJitter) {
    // level 0.5, bar 0, phase 0.3: base 0.3, wave 0.6477601033 * 0.25, jitter 0.1 * 0.5
    BarAnimation bars;
    ScriptedRandom random({0.1});
    bars.step(0.5, random);
    EXPECT_NEAR(bars.target_heights()[0], 0.3 + 0.6477601033 * 0.25 + 0.05, 1e-9);
}

TEST(BarAnimation, DrawsOneJitterPerBarPerFrameWithinATenth) {
    BarAnimation bars;
    ScriptedRandom random({0.0});
    for (int n = 0; n < 3; ++n) bars.step(0.6, random);
    ASSERT_EQ(random.ranges.size(), 3u * BarAnimation::BAR_COUNT);
    for (const auto& [low, high] : random.ranges) {
        EXPECT_EQ(low, -0.1);
        EXPECT_EQ(high, 0.1);
    }
}

TEST(BarAnimation, FullLevelTargetsStayWithinTheirBand) {
    BarAnimation bars;
    ScriptedRandom random({0.1, -0.1, 0.1, 0.1, -0.1});
    bool capped = false;
    for (int n = 0; n < 200; ++n) {
        bars.step(1.0, random);
        for (const double target : bars.target_heights()) {
            EXPECT_GE(target, 0.35 - EPS);
            EXPECT_LE(target, 0.95);
            capped = capped || target == 0.95;
        }
        for (const double height : bars.bar_heights()) {
            EXPECT_GE(height, 0.1);
            EXPECT_LE(height, 0.95);
        }
    }
    EXPECT_TRUE(capped);
}

TEST(ClampLevel, KeepsLevelsWithinZeroAndOne) {
    struct Case {
        double in;
        double out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{-0.5, 0},   {0, 0},     {0.42, 0.42}, {1, 1},
                          {2.0, 1},    {inf, 1},   {-inf, 0},    {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(clamp_level(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quillory::test
