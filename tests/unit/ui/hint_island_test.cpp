#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/app/menu/key_wording.h"
#include "core/ui/hint_island.h"
#include "core/ui/hint_island_look.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_floating_surfaces.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using Kind = DrawCall::Kind;

const std::string HINT = "Hold Right Alt to dictate";
const std::string WARNING = "\xE2\x9A\xA0 Enable Accessibility in System Settings";

class HintIslandTest : public ::testing::Test {
protected:
    HintIslandTest() {
        surfaces->image_files = {"icon_white.png"};
        surfaces->metrics.sizes[HINT] = Size{150, 15};
        island = HintIsland::make(desktop, surfaces, "/assets");
    }

    // Moves virtual time to `at` since the start of the test.
    void at(std::chrono::milliseconds moment) { desktop->advance(moment - desktop->now()); }

    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeFloatingSurfaces> surfaces = std::make_shared<FakeFloatingSurfaces>();
    std::shared_ptr<HintIsland> island;
};

TEST_F(HintIslandTest, TextsAndWindowFrame) {
    island->show_hotkey_hint("Right Alt");
    EXPECT_EQ(island->text(), HINT);
    EXPECT_FALSE(island->is_warning());
    // 54 + 150 wide, 36 high, centred, 40 above the bottom of a 1280 x 800 screen.
    EXPECT_EQ(surfaces->latest().frame, (Rect{538, 724, 204, 36}));
    EXPECT_EQ(surfaces->metrics.fonts_asked.back(), (Font{12, 0.4}));

    island->show_permission_warning();
    EXPECT_EQ(island->text(), WARNING);
    EXPECT_TRUE(island->is_warning());
    EXPECT_EQ(surfaces->open_count(), 1);
    EXPECT_EQ(surfaces->latest().frame.width, 54 + 6.0 * WARNING.size());

    island->show_hotkey_hint("\xF0\x9F\x8C\x90 Globe");
    EXPECT_EQ(island->text(), "Hold \xF0\x9F\x8C\x90 Globe to dictate");
}

// The warning is told in the platform's words: Linux has no System Settings to send the user to.
TEST_F(HintIslandTest, TheWarningIsTheOneItWasMadeWith) {
    const std::string linux_warning = KeyWording::for_platform(Platform::linux_desktop).permission_warning;
    auto linux_island = HintIsland::make(desktop, surfaces, "/assets", linux_warning);
    linux_island->show_permission_warning();
    EXPECT_EQ(linux_island->text(), linux_warning);
    EXPECT_TRUE(linux_island->is_warning());
    EXPECT_EQ(linux_warning.find("System Settings"), std::string::npos);
    EXPECT_EQ(surfaces->latest().frame.width, 54 + 6.0 * linux_warning.size());
}

TEST_F(HintIslandTest, AHintStaysEightSecondsThenFadesInFifteenSteps) {
    island->show_hotkey_hint("Right Alt");
    struct Step {
        std::chrono::milliseconds time;
        double opacity;
        bool visible;
    };
    const Step steps[] = {
        {7999ms, 1.0, true},         {8000ms, 14.0 / 15, true},  {8032ms, 14.0 / 15, true},
        {8033ms, 13.0 / 15, true},   {8066ms, 12.0 / 15, true},  {8000ms + 13 * 33ms, 1.0 / 15, true},
        {8000ms + 14 * 33ms, 0.0, true}, {8000ms + 15 * 33ms - 1ms, 0.0, true},
        {8000ms + 15 * 33ms, 0.0, false},
    };
    for (const Step& step : steps) {
        at(step.time);
        EXPECT_NEAR(island->opacity(), step.opacity, 1e-12) << step.time.count();
        EXPECT_EQ(island->is_visible(), step.visible) << step.time.count();
    }
    EXPECT_EQ(surfaces->open_count(), 0);
    EXPECT_EQ(desktop->live_timers(), 0u);
}

TEST_F(HintIslandTest, TheWarningNeverFades) {
    island->show_permission_warning();
    at(60s);
    EXPECT_TRUE(island->is_visible());
    EXPECT_EQ(island->opacity(), 1.0);
    EXPECT_EQ(desktop->live_timers(), 1u);  // the border animation only
}

// A pending or running hint fade must leave a warning shown after it alone.
TEST_F(HintIslandTest, AWarningShownDuringAHintsFadeSurvivesIt) {
    for (const auto warning_at : {3000ms, 8100ms}) {
        island->hide();
        const auto start = desktop->now();
        island->show_hotkey_hint("Right Alt");
        at(start + warning_at);
        island->show_permission_warning();
        at(start + 30s);
        EXPECT_TRUE(island->is_visible()) << warning_at.count();
        EXPECT_TRUE(island->is_warning());
        EXPECT_EQ(island->opacity(), 1.0) << warning_at.count();
        EXPECT_EQ(surfaces->open_count(), 1);
    }
}

TEST_F(HintIslandTest, AHintAfterTheWarningGetsItsOwnEightSeconds) {
    island->show_hotkey_hint("Right Alt");
    at(2s);
    island->show_permission_warning();
    at(4s);
    island->show_hotkey_hint("Right Alt");
    at(11999ms);
    EXPECT_EQ(island->opacity(), 1.0);
    at(12s);
    EXPECT_NEAR(island->opacity(), 14.0 / 15, 1e-12);
}

TEST_F(HintIslandTest, AHintShownWhileTheFadeWaitsAdoptsIt) {
    island->show_hotkey_hint("Right Alt");
    at(3s);
    island->show_hotkey_hint("Right Alt");
    EXPECT_EQ(surfaces->open_count(), 1);
    EXPECT_EQ(island->opacity(), 1.0);
    at(8s);
    EXPECT_NEAR(island->opacity(), 14.0 / 15, 1e-12);
    at(8500ms);
    EXPECT_FALSE(island->is_visible());
}

TEST_F(HintIslandTest, AHintShownWhileFadingGetsAFreshFade) {
    island->show_hotkey_hint("Right Alt");
    at(8100ms);
    island->show_hotkey_hint("Right Alt");
    EXPECT_EQ(island->opacity(), 1.0);
    at(16099ms);
    EXPECT_TRUE(island->is_visible());
    EXPECT_EQ(island->opacity(), 1.0);
    at(16100ms);
    EXPECT_NEAR(island->opacity(), 14.0 / 15, 1e-12);
}

TEST_F(HintIslandTest, HideStopsEveryTimer) {
    for (const std::chrono::milliseconds hide_at : {0ms, 5000ms, 8200ms}) {
        const auto start = desktop->now();
        island->show_hotkey_hint("Right Alt");
        at(start + hide_at);
        island->hide();
        EXPECT_FALSE(island->is_visible());
        EXPECT_EQ(surfaces->open_count(), 0);
        EXPECT_EQ(desktop->live_timers(), 0u) << hide_at.count();
        const int redraws = surfaces->latest().redraws;
        at(start + 20s);
        EXPECT_EQ(surfaces->latest().redraws, redraws);
    }
    island->hide();  // hidden already: nothing happens
    EXPECT_EQ(surfaces->opened.size(), 3u);
}

TEST_F(HintIslandTest, ReplacingTheIslandClosesTheOldWindowAndResetsPhaseAndOpacity) {
    island->show_permission_warning();
    at(330ms);
    EXPECT_NEAR(island->phase(), 0.4, 1e-9);
    island->show_hotkey_hint("Right Alt");
    EXPECT_EQ(surfaces->opened.size(), 2u);
    EXPECT_FALSE(surfaces->opened[0]->open);
    EXPECT_EQ(island->phase(), 0.0);
    EXPECT_EQ(desktop->live_timers(), 2u);  // border animation and fade
}

TEST_F(HintIslandTest, BorderPhaseTurnsEachFrameAndThePaintUsesIt) {
    island->show_permission_warning();
    at(33ms * 157);
    EXPECT_NEAR(island->phase(), 157 * 0.04, 1e-9);  // just under a full turn
    at(33ms * 158);
    EXPECT_NEAR(island->phase(), 158 * 0.04 - 2 * 3.14159265358979323846, 1e-9);
    EXPECT_EQ(surfaces->latest().redraws, 158);
    const auto wedges = surfaces->paint_latest().of_kind(Kind::fill_triangle);
    ASSERT_EQ(wedges.size(), 36u);
    const Rgb first = island_wedge_color(island->phase(), island->phase(), true);
    EXPECT_NEAR(wedges[0].color.r, first.r, 1e-12);
}

TEST_F(HintIslandTest, TheFadeRedrawsWithTheFadedOpacity) {
    island->show_hotkey_hint("Right Alt");
    at(8033ms);
    const RecordingCanvas canvas = surfaces->paint_latest();
    const auto texts = canvas.of_kind(Kind::draw_text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].color.a, 13.0 / 15, 1e-12);
    EXPECT_NEAR(canvas.of_kind(Kind::draw_image).at(0).opacity, 13.0 / 15, 1e-12);
}

TEST_F(HintIslandTest, IconIsReadOnceForTheIslandsLifeAndAMissingOneAtTheNextShowing) {
    island->show_hotkey_hint("Right Alt");
    island->show_permission_warning();
    surfaces->paint_latest();
    EXPECT_EQ(surfaces->image_loads, (std::vector<std::filesystem::path>{"/assets/icon_white.png"}));

    auto missing_surfaces = std::make_shared<FakeFloatingSurfaces>();
    auto other = HintIsland::make(desktop, missing_surfaces, "/assets");
    other->show_hotkey_hint("Right Alt");
    const RecordingCanvas canvas = missing_surfaces->paint_latest();
    EXPECT_TRUE(canvas.of_kind(Kind::draw_image).empty());
    EXPECT_EQ(canvas.of_kind(Kind::draw_text).at(0).points[0].x, 31.5);
    missing_surfaces->image_files = {"icon_white.png"};
    other->show_hotkey_hint("Right Alt");
    EXPECT_EQ(missing_surfaces->image_loads.size(), 2u);
    EXPECT_EQ(missing_surfaces->paint_latest().of_kind(Kind::draw_image).size(), 1u);
    other->hide();
}

TEST_F(HintIslandTest, CallsFromOtherThreadsRunOnTheMainThreadInOrder) {
    desktop->main_thread = std::thread::id{};
    island->show_hotkey_hint("Right Alt");
    island->hide();
    island->show_permission_warning();
    EXPECT_TRUE(surfaces->opened.empty());
    desktop->run_posted();
    EXPECT_TRUE(island->is_visible());
    EXPECT_TRUE(island->is_warning());
    EXPECT_EQ(surfaces->open_count(), 1);
    EXPECT_EQ(desktop->live_timers(), 1u);
}

}  // namespace
}  // namespace quillory::test
