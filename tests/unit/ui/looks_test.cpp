#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/ui/hint_island_look.h"
#include "core/ui/recording_overlay_look.h"
#include "fakes/recording_canvas.h"

namespace quillory::test {
namespace {

using Kind = DrawCall::Kind;
constexpr double EPS = 1e-9;

void expect_rect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, EPS) << what;
    EXPECT_NEAR(actual.y, expected.y, EPS) << what;
    EXPECT_NEAR(actual.width, expected.width, EPS) << what;
    EXPECT_NEAR(actual.height, expected.height, EPS) << what;
}

void expect_color(const Rgba& actual, const Rgba& expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, EPS) << what;
    EXPECT_NEAR(actual.g, expected.g, EPS) << what;
    EXPECT_NEAR(actual.b, expected.b, EPS) << what;
    EXPECT_NEAR(actual.a, expected.a, EPS) << what;
}

RecordingCanvas draw_overlay(const OverlayPicture& picture) {
    RecordingCanvas canvas(Size{180, 34});
    canvas.metrics.sizes["quillory"] = Size{41.5, 12};
    draw_recording_overlay(canvas, picture);
    return canvas;
}

OverlayPicture flat_bars(double fraction) {
    OverlayPicture picture;
    picture.bar_heights.fill(fraction);
    return picture;
}

TEST(RecordingOverlayLook, DarkCapsuleWithGreyOutlineOverTheWholeView) {
    const RecordingCanvas canvas = draw_overlay(flat_bars(0.3));
    ASSERT_GE(canvas.calls.size(), 2u);
    EXPECT_EQ(canvas.calls[0].kind, Kind::fill_capsule);
    expect_rect(canvas.calls[0].rect, {0, 0, 180, 34}, "fill");
    expect_color(canvas.calls[0].color, {0.05, 0.05, 0.05, 0.7}, "fill");
    EXPECT_EQ(canvas.calls[1].kind, Kind::stroke_capsule);
    expect_rect(canvas.calls[1].rect, {0, 0, 180, 34}, "outline");
    EXPECT_EQ(canvas.calls[1].line_width, 1.0);
    expect_color(canvas.calls[1].color, {0.2, 0.2, 0.2, 0.5}, "outline");
}

TEST(RecordingOverlayLook, BarsSitCentredOnTheWaveformLine) {
    struct Case {
        double fraction;
        double height;
        double y;
    };
    // 22-point waveform with its bottom at 6.
    const Case cases[] = {{0.15, 3.3, 15.35}, {0.3, 6.6, 13.7}, {0.1, 2.2, 15.9}, {0.95, 20.9, 6.55}};
    for (const Case& c : cases) {
        const RecordingCanvas canvas = draw_overlay(flat_bars(c.fraction));
        const auto bars = canvas.of_kind(Kind::fill_capsule);
        ASSERT_EQ(bars.size(), 21u);  // the background, then 20 bars
        for (int i = 1; i <= 20; ++i) {
            EXPECT_NEAR(bars[i].rect.height, c.height, EPS) << c.fraction;
            EXPECT_NEAR(bars[i].rect.y, c.y, EPS) << c.fraction;
            EXPECT_EQ(bars[i].rect.width, 2);
        }
    }
}

TEST(RecordingOverlayLook, BarsSpanThirtySixToNinetySixInTheAccent) {
    struct Case {
        int bar;
        double x;
    };
    const Case cases[] = {{0, 36}, {1, 36 + 2 + 20.0 / 19}, {10, 36 + 10 * (2 + 20.0 / 19)}, {19, 94}};
    OverlayPicture picture = flat_bars(0.5);
    picture.accent = COLOR_GREEN;
    const auto bars = draw_overlay(picture).of_kind(Kind::fill_capsule);
    ASSERT_EQ(bars.size(), 21u);
    for (const Case& c : cases) {
        EXPECT_NEAR(bars[1 + c.bar].rect.x, c.x, EPS) << "bar " << c.bar;
        EXPECT_NEAR(overlay_bar_x(34, c.bar), c.x, EPS) << "bar " << c.bar;
        expect_color(bars[1 + c.bar].color, {COLOR_GREEN.r, COLOR_GREEN.g, COLOR_GREEN.b, 1}, "accent");
    }
    EXPECT_NEAR(bars[20].rect.x + bars[20].rect.width, 96, EPS);
}

TEST(RecordingOverlayLook, IconSquareAndWordAfterTheBars) {
    const NamedImage icon("icon_green.png");
    OverlayPicture picture = flat_bars(0.3);
    picture.icon = &icon;
    const RecordingCanvas canvas = draw_overlay(picture);

    const auto images = canvas.of_kind(Kind::draw_image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, "icon_green.png");
    expect_rect(images[0].rect, {6, 6, 22, 22}, "icon");
    EXPECT_EQ(images[0].opacity, 1.0);

    const auto texts = canvas.of_kind(Kind::draw_text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "quillory");
    EXPECT_EQ(texts[0].points[0], (Point{104, 11}));  // (34 - 12) / 2
    EXPECT_EQ(texts[0].font, (Font{10, 0.3}));
    expect_color(texts[0].color, {1, 1, 1, 1}, "text");
}

TEST(RecordingOverlayLook, WithoutAnIconNothingElseMoves) {
    const NamedImage icon("icon_blue.png");
    OverlayPicture with_icon = flat_bars(0.4);
    with_icon.icon = &icon;
    RecordingCanvas shown = draw_overlay(with_icon);
    const RecordingCanvas missing = draw_overlay(flat_bars(0.4));

    EXPECT_TRUE(missing.of_kind(Kind::draw_image).empty());
    std::erase_if(shown.calls, [](const DrawCall& call) { return call.kind == Kind::draw_image; });
    ASSERT_EQ(shown.calls.size(), missing.calls.size());
    for (std::size_t i = 0; i < shown.calls.size(); ++i) {
        EXPECT_EQ(shown.calls[i].rect, missing.calls[i].rect) << i;
        EXPECT_EQ(shown.calls[i].points, missing.calls[i].points) << i;
    }
}

// ---- hint island ----

TEST(HintIslandLook, WidthIsTheWholePartOfFiftyFourPlusTheText) {
    struct Case {
        double text_width;
        int width;
    };
    const Case cases[] = {{150, 204}, {150.99, 204}, {0, 54}, {100.5, 154}, {215.25, 269}};
    for (const Case& c : cases) EXPECT_EQ(island_width(c.text_width), c.width) << c.text_width;
}

TEST(HintIslandLook, WedgeColoursSilverAndAmber) {
    const double pi = std::numbers::pi;
    struct Case {
        double angle;
        double phase;
        bool warning;
        Rgb color;
    };
    // t = 0.6 (sin(2a + p/2) + 1) / 2 + 0.4 (sin(4a - 1.3p) + 1) / 2
    const Case cases[] = {
        {0, 0, false, {0.54, 0.55, 0.57}},           // t = 0.5
        {0, 0, true, {0.575, 0.425, 0.06}},
        {pi / 4, 0, false, {0.756, 0.766, 0.786}},   // t = 0.8
        {pi / 4, 0, true, {0.83, 0.62, 0.084}},
        {3 * pi / 4, 0, false, {0.324, 0.334, 0.354}},  // t = 0.2
    };
    for (const Case& c : cases) {
        const Rgb got = island_wedge_color(c.angle, c.phase, c.warning);
        EXPECT_NEAR(got.r, c.color.r, EPS) << c.angle << " " << c.warning;
        EXPECT_NEAR(got.g, c.color.g, EPS) << c.angle << " " << c.warning;
        EXPECT_NEAR(got.b, c.color.b, EPS) << c.angle << " " << c.warning;
    }
    // The phase moves both terms: at angle 0 and phase pi, t = 0.6 (sin(pi/2) + 1)/2 + 0.4 (sin(-1.3 pi) + 1)/2.
    const double t = 0.6 + 0.2 * (std::sin(-1.3 * pi) + 1);
    EXPECT_NEAR(island_wedge_color(0, pi, false).r, 0.18 + 0.72 * t, EPS);
}

TEST(HintIslandLook, PhaseAdvancesAndWrapsByExactlyTwoPi) {
    const double two_pi = 2 * std::numbers::pi;
    struct Case {
        double before;
        double after;
    };
    const Case cases[] = {{0, 0.04}, {1, 1.04}, {two_pi - 0.04, two_pi}, {6.27, 6.31 - two_pi}, {two_pi, 0.04}};
    for (const Case& c : cases) EXPECT_NEAR(next_island_phase(c.before), c.after, 1e-12) << c.before;
}

RecordingCanvas draw_island(const IslandPicture& picture, double width = 204) {
    RecordingCanvas canvas(Size{width, 36});
    canvas.metrics.sizes[picture.text] = Size{150, 15};
    draw_hint_island(canvas, picture);
    return canvas;
}

TEST(HintIslandLook, BorderFaceRimIconAndTextInOrder) {
    const NamedImage icon("icon_white.png");
    IslandPicture picture;
    picture.text = "Hold Right Alt to dictate";
    picture.icon = &icon;
    const RecordingCanvas canvas = draw_island(picture);

    // save, clip, 36 wedges, restore, face, save, clip, rim, restore, icon, text
    ASSERT_EQ(canvas.calls.size(), 46u);
    EXPECT_EQ(canvas.calls[0].kind, Kind::save);
    EXPECT_EQ(canvas.calls[1].kind, Kind::clip_capsule);
    expect_rect(canvas.calls[1].rect, {0, 0, 204, 36}, "outer clip");
    for (int i = 2; i < 38; ++i) EXPECT_EQ(canvas.calls[i].kind, Kind::fill_triangle) << i;
    EXPECT_EQ(canvas.calls[38].kind, Kind::restore);
    EXPECT_EQ(canvas.calls[39].kind, Kind::fill_capsule);
    expect_rect(canvas.calls[39].rect, {2.5, 2.5, 199, 31}, "face");
    expect_color(canvas.calls[39].color, {0.05, 0.05, 0.05, 0.85}, "face");
    EXPECT_EQ(canvas.calls[40].kind, Kind::save);
    EXPECT_EQ(canvas.calls[41].kind, Kind::clip_capsule);
    expect_rect(canvas.calls[41].rect, {2.5, 2.5, 199, 31}, "inner clip");
    EXPECT_EQ(canvas.calls[42].kind, Kind::stroke_capsule);
    expect_rect(canvas.calls[42].rect, {1.5, 1.5, 201, 33}, "rim");
    EXPECT_EQ(canvas.calls[42].line_width, 2.0);
    expect_color(canvas.calls[42].color, {0.7, 0.7, 0.75, 0.12}, "rim");
    EXPECT_EQ(canvas.calls[43].kind, Kind::restore);
    EXPECT_EQ(canvas.calls[44].kind, Kind::draw_image);
    expect_rect(canvas.calls[44].rect, {12.5, 12.5, 11, 11}, "icon");
    EXPECT_EQ(canvas.calls[45].kind, Kind::draw_text);
    EXPECT_EQ(canvas.calls[45].points[0], (Point{31.5, 10.5}));  // (36 - 15) / 2
    EXPECT_EQ(canvas.calls[45].font, (Font{12, 0.4}));
    expect_color(canvas.calls[45].color, {0.92, 0.92, 0.94, 1}, "text");
}

TEST(HintIslandLook, WedgesFanFromTheCentreAndTurnWithThePhase) {
    IslandPicture picture;
    picture.text = "x";
    const double pi = std::numbers::pi;
    for (const double phase : {0.0, 1.0}) {
        picture.phase = phase;
        const auto wedges = draw_island(picture).of_kind(Kind::fill_triangle);
        ASSERT_EQ(wedges.size(), 36u);
        for (int i = 0; i < 36; ++i) {
            const double a1 = 2 * pi * i / 36 + phase;
            const double a2 = 2 * pi * (i + 1) / 36 + phase;
            EXPECT_EQ(wedges[i].points[0], (Point{102, 18}));
            EXPECT_NEAR(wedges[i].points[1].x, 102 + 204 * std::cos(a1), EPS);
            EXPECT_NEAR(wedges[i].points[1].y, 18 + 204 * std::sin(a1), EPS);
            EXPECT_NEAR(wedges[i].points[2].x, 102 + 204 * std::cos(a2), EPS);
            EXPECT_NEAR(wedges[i].points[2].y, 18 + 204 * std::sin(a2), EPS);
            const Rgb color = island_wedge_color(a1, phase, false);
            expect_color(wedges[i].color, {color.r, color.g, color.b, 1}, "wedge");
        }
    }
}

TEST(HintIslandLook, OpacityScalesEveryCallTheIconIncluded) {
    const NamedImage icon("icon_white.png");
    struct Case {
        bool warning;
        double opacity;
    };
    const Case cases[] = {{false, 1.0}, {false, 0.4}, {true, 0.4}, {true, 1.0 / 15}, {false, 0.0}};
    for (const Case& c : cases) {
        IslandPicture picture;
        picture.text = c.warning ? "\u26A0 Enable Accessibility in System Settings" : "Hold x to dictate";
        picture.is_warning = c.warning;
        picture.opacity = c.opacity;
        picture.icon = &icon;
        const RecordingCanvas canvas = draw_island(picture);
        for (const DrawCall& call : canvas.calls) {
            switch (call.kind) {
                case Kind::fill_triangle: EXPECT_NEAR(call.color.a, c.opacity, EPS); break;
                case Kind::fill_capsule: EXPECT_NEAR(call.color.a, 0.85 * c.opacity, EPS); break;
                case Kind::stroke_capsule:
                    expect_color(call.color,
                                 c.warning ? Rgba{1.0, 0.75, 0.0, 0.15 * c.opacity} : Rgba{0.7, 0.7, 0.75, 0.12 * c.opacity},
                                 "rim");
                    break;
                case Kind::draw_image: EXPECT_NEAR(call.opacity, c.opacity, EPS); break;
                case Kind::draw_text:
                    expect_color(call.color,
                                 c.warning ? Rgba{1.0, 0.82, 0.35, c.opacity} : Rgba{0.92, 0.92, 0.94, c.opacity},
                                 "text");
                    break;
                default: break;
            }
        }
    }
}

TEST(HintIslandLook, WithoutAnIconTheTextStaysAtThirtyOneAndAHalf) {
    IslandPicture picture;
    picture.text = "Hold Right Alt to dictate";
    const RecordingCanvas canvas = draw_island(picture);
    EXPECT_TRUE(canvas.of_kind(Kind::draw_image).empty());
    const auto texts = canvas.of_kind(Kind::draw_text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].points[0].x, 31.5);
}

}  // namespace
}  // namespace quillory::test
