#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/ui/recording_overlay.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_floating_surfaces.h"
#include "fakes/scripted_random.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using Kind = DrawCall::Kind;

class RecordingOverlayTest : public ::testing::Test {
protected:
    RecordingOverlayTest() {
        surfaces->image_files = {"icon_blue.png", "icon_green.png"};
        overlay = RecordingOverlay::make(desktop, surfaces, "/assets", std::make_unique<ScriptedRandom>(jitter));
    }

    Rgba painted_bar_color() const {
        const auto fills = surfaces->paint_latest().of_kind(Kind::fill_capsule);
        return fills.at(1).color;
    }

    std::vector<double> jitter{0.1, -0.1};
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeFloatingSurfaces> surfaces = std::make_shared<FakeFloatingSurfaces>();
    std::shared_ptr<RecordingOverlay> overlay;
};

TEST_F(RecordingOverlayTest, ShowsCentredFortyPointsAboveTheBottomOfThePointersScreen) {
    struct Case {
        Point pointer;
        Rect expected;
    };
    // Two screens side by side; a pointer outside both falls back to the main (second) one.
    const Case cases[] = {
        {{100, 100}, {550, 726, 180, 34}},
        {{1280, 0}, {1280 + 870, 1080 - 74, 180, 34}},
        {{1279, 799}, {550, 726, 180, 34}},
        {{-5, -5}, {1280 + 870, 1080 - 74, 180, 34}},
    };
    for (const Case& c : cases) {
        surfaces->layout = ScreenLayout{c.pointer, {Rect{0, 0, 1280, 800}, Rect{1280, 0, 1920, 1080}}, 1};
        overlay->show(std::nullopt, std::nullopt);
        EXPECT_EQ(surfaces->latest().frame, c.expected) << c.pointer.x << "," << c.pointer.y;
        overlay->hide();
    }
}

TEST_F(RecordingOverlayTest, ShowWhileVisibleKeepsTheFirstColourAndIcon) {
    overlay->show(std::nullopt, std::nullopt);
    overlay->show(COLOR_GREEN, std::string("icon_green.png"));
    EXPECT_EQ(surfaces->opened.size(), 1u);
    EXPECT_EQ(painted_bar_color(), with_alpha(COLOR_BLUE, 1));
    EXPECT_EQ(surfaces->paint_latest().of_kind(Kind::draw_image).at(0).image, "icon_blue.png");
}

TEST_F(RecordingOverlayTest, ModeColoursAndEmptyValuesFallBackToBlue) {
    struct Case {
        std::optional<Rgb> color;
        std::optional<std::string> icon;
        Rgb bars;
        std::string image;
    };
    const Case cases[] = {
        {COLOR_GREEN, "icon_green.png", COLOR_GREEN, "icon_green.png"},
        {std::nullopt, std::nullopt, COLOR_BLUE, "icon_blue.png"},
        {std::nullopt, "", COLOR_BLUE, "icon_blue.png"},
    };
    for (const Case& c : cases) {
        overlay->show(c.color, c.icon);
        EXPECT_EQ(painted_bar_color(), with_alpha(c.bars, 1));
        EXPECT_EQ(surfaces->paint_latest().of_kind(Kind::draw_image).at(0).image, c.image);
        overlay->hide();
    }
}

TEST_F(RecordingOverlayTest, AnimatesEveryThirtyThreeMillisecondsUntilHidden) {
    overlay->show(std::nullopt, std::nullopt);
    EXPECT_TRUE(overlay->is_visible());
    desktop->advance(99ms);
    EXPECT_EQ(surfaces->latest().redraws, 3);
    EXPECT_NEAR(overlay->bars().phase(), 0.9, 1e-9);

    overlay->hide();
    EXPECT_FALSE(overlay->is_visible());
    EXPECT_FALSE(surfaces->latest().open);
    EXPECT_EQ(desktop->live_timers(), 0u);
    desktop->advance(1s);
    EXPECT_EQ(surfaces->latest().redraws, 3);

    overlay->hide();  // hidden already: nothing happens
    EXPECT_EQ(surfaces->opened.size(), 1u);
}

TEST_F(RecordingOverlayTest, LevelsAreClampedAndDriveTheBars) {
    overlay->show(std::nullopt, std::nullopt);
    overlay->update_audio_level(2.0);
    EXPECT_EQ(overlay->audio_level(), 1.0);
    desktop->advance(33ms);
    // Level 1, first frame, bar 0, jitter +0.1: target 0.8738800517.
    EXPECT_NEAR(overlay->bars().target_heights()[0], 0.8738800517, 1e-9);

    overlay->update_audio_level(-0.5);
    EXPECT_EQ(overlay->audio_level(), 0.0);
    desktop->advance(200 * 33ms);
    const auto bars = surfaces->paint_latest().of_kind(Kind::fill_capsule);
    for (int i = 1; i <= 20; ++i) EXPECT_NEAR(bars.at(i).rect.height, 3.3, 1e-6) << i;
}

TEST_F(RecordingOverlayTest, EveryShowingStartsAfresh) {
    overlay->show(std::nullopt, std::nullopt);
    overlay->update_audio_level(0.8);
    desktop->advance(330ms);
    overlay->hide();
    overlay->show(COLOR_GREEN, std::string("icon_green.png"));
    EXPECT_EQ(overlay->audio_level(), 0.0);
    EXPECT_EQ(overlay->bars().phase(), 0.0);
    const auto bars = surfaces->paint_latest().of_kind(Kind::fill_capsule);
    for (int i = 1; i <= 20; ++i) EXPECT_NEAR(bars.at(i).rect.height, 6.6, 1e-9);
    EXPECT_EQ(bars.at(1).color, with_alpha(COLOR_GREEN, 1));
}

TEST_F(RecordingOverlayTest, IconIsReadOncePerShowingAndAMissingOneIsLookedForAgain) {
    overlay->show(std::nullopt, std::nullopt);
    for (int i = 0; i < 3; ++i) surfaces->paint_latest();
    EXPECT_EQ(surfaces->image_loads, (std::vector<std::filesystem::path>{"/assets/icon_blue.png"}));
    overlay->hide();

    surfaces->image_files.clear();
    surfaces->image_loads.clear();
    overlay->show(COLOR_GREEN, std::string("icon_green.png"));
    const RecordingCanvas first = surfaces->paint_latest();
    EXPECT_TRUE(first.of_kind(Kind::draw_image).empty());
    EXPECT_EQ(first.of_kind(Kind::fill_capsule).at(1).rect.x, 36);
    surfaces->image_files = {"icon_green.png"};
    EXPECT_EQ(surfaces->paint_latest().of_kind(Kind::draw_image).size(), 1u);
    EXPECT_EQ(surfaces->image_loads.size(), 2u);
}

TEST_F(RecordingOverlayTest, AnIconNameNeverLeavesTheAssetsFolder) {
    overlay->show(std::nullopt, std::string("../../etc/icon_green.png"));
    surfaces->paint_latest();
    EXPECT_EQ(surfaces->image_loads.back(), std::filesystem::path("/assets/icon_green.png"));
}

// Calls from other threads are decided on the main thread, in call order.
TEST_F(RecordingOverlayTest, CallsFromOtherThreadsRunOnTheMainThreadInOrder) {
    struct Case {
        std::vector<std::string> calls;
        bool visible;
        std::size_t windows;
    };
    const Case cases[] = {
        {{"show", "show"}, true, 1},
        {{"show", "hide"}, false, 1},
        {{"show", "hide", "show"}, true, 2},
        {{"hide"}, false, 0},
    };
    for (const Case& c : cases) {
        auto desktop_here = std::make_shared<FakeDesktop>();
        desktop_here->main_thread = std::thread::id{};  // no thread is the main thread: every call is posted
        auto surfaces_here = std::make_shared<FakeFloatingSurfaces>();
        auto subject = RecordingOverlay::make(desktop_here, surfaces_here, "/assets", std::make_unique<ScriptedRandom>(jitter));
        for (const std::string& call : c.calls) {
            if (call == "show") subject->show(std::nullopt, std::nullopt);
            if (call == "hide") subject->hide();
        }
        EXPECT_TRUE(surfaces_here->opened.empty()) << "nothing happens before the main thread runs";
        desktop_here->run_posted();
        EXPECT_EQ(subject->is_visible(), c.visible);
        EXPECT_EQ(surfaces_here->opened.size(), c.windows);
        EXPECT_EQ(surfaces_here->open_count(), c.visible ? 1 : 0);
        EXPECT_EQ(desktop_here->live_timers(), c.visible ? 1u : 0u);
    }
}

// The audio thread stores levels while the main thread animates and paints.
TEST_F(RecordingOverlayTest, LevelsFromAnotherThreadWhileAnimating) {
    overlay->show(std::nullopt, std::nullopt);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int block = 0; !done; ++block) {
            if (overlay->is_visible()) overlay->update_audio_level((block % 10) / 5.0 - 0.5);
        }
    });
    for (int frame = 0; frame < 300; ++frame) {
        desktop->advance(33ms);
        surfaces->paint_latest();
    }
    done = true;
    audio.join();
    EXPECT_GE(overlay->audio_level(), 0.0);
    EXPECT_LE(overlay->audio_level(), 1.0);
    for (const double height : overlay->bars().bar_heights()) {
        EXPECT_GE(height, 0.1);
        EXPECT_LE(height, 0.95);
    }
}

TEST_F(RecordingOverlayTest, APostedShowFindsADestroyedOverlayGone) {
    desktop->main_thread = std::thread::id{};
    overlay->show(std::nullopt, std::nullopt);
    overlay.reset();
    desktop->run_posted();
    EXPECT_TRUE(surfaces->opened.empty());
}

TEST_F(RecordingOverlayTest, DestroyingAVisibleOverlayStopsItsTimerAndClosesTheWindow) {
    overlay->show(std::nullopt, std::nullopt);
    overlay.reset();
    EXPECT_EQ(desktop->live_timers(), 0u);
    EXPECT_EQ(surfaces->open_count(), 0);
}

}  // namespace
}  // namespace quillory::test
