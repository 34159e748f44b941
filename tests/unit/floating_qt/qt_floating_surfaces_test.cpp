#include <gtest/gtest.h>
#include "build_paths.h"

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QWidget>

#include <memory>

#include "desktop_qt/qt_floating_surfaces.h"
#include "desktop_qt/qt_painter_canvas.h"
#include "fakes/fake_floating_layer.h"
#include "pixel_compare.h"

namespace quillory::test {
namespace {

constexpr Rgba RED{1, 0, 0, 1};

class QtFloatingSurfacesTest : public ::testing::Test {
protected:
    static QWidget* only_visible_window() {
        QWidget* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            if (found) return nullptr;
            found = widget;
        }
        return found;
    }

};

// The canvas's y grows upward from the bottom edge; Qt's grows downward from the top.
TEST_F(QtFloatingSurfacesTest, CanvasCoordinatesStartAtTheBottomLeft) {
    struct Case {
        Rect rect;
        QPoint inside;
        QPoint outside;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 15}, {5, 5}},
        {{10, 10, 10, 10}, {15, 5}, {15, 15}},
        {{0, 5, 40, 10}, {20, 10}, {20, 2}},
    };
    for (const Case& c : cases) {
        const QImage image = render_offscreen({40, 20}, [&](Canvas& canvas) { canvas.fill_capsule(c.rect, RED); });
        EXPECT_EQ(image.pixelColor(c.inside), QColor(255, 0, 0)) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(image.pixelColor(c.outside).alpha(), 0) << c.rect.x << "," << c.rect.y;
    }
}

TEST_F(QtFloatingSurfacesTest, CapsulesHaveRoundEnds) {
    const QImage image = render_offscreen({40, 10}, [](Canvas& canvas) { canvas.fill_capsule({0, 0, 40, 10}, RED); });
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);     // corner outside the round end
    EXPECT_EQ(image.pixelColor(39, 9).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, 5).red(), 255);     // the end's middle is filled
    EXPECT_EQ(image.pixelColor(20, 0).alpha(), 255);  // the straight edge reaches the top
}

TEST_F(QtFloatingSurfacesTest, ClipsNestAndRestoreDropsThem) {
    const QImage image = render_offscreen({60, 10}, [](Canvas& canvas) {
        canvas.save();
        canvas.clip_capsule({0, 0, 40, 10});
        canvas.clip_capsule({20, 0, 40, 10});
        canvas.fill_triangle({-100, -100}, {200, -100}, {50, 200}, RED);
        canvas.restore();
        canvas.fill_triangle({55, -100}, {200, -100}, {55, 200}, Rgba{0, 0, 1, 1});
    });
    EXPECT_EQ(image.pixelColor(10, 5).alpha(), 0);   // outside the second clip
    EXPECT_EQ(image.pixelColor(30, 5).red(), 255);   // inside both
    EXPECT_EQ(image.pixelColor(45, 5).alpha(), 0);   // outside the first clip
    EXPECT_EQ(image.pixelColor(57, 5).blue(), 255);  // after restore nothing clips
}

TEST_F(QtFloatingSurfacesTest, ImagesScaleIntoTheirRectWithTheOpacity) {
    QImage white(4, 4, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const QtCanvasImage picture(white);
    struct Case {
        double opacity;
        int alpha;
    };
    for (const Case c : {Case{1.0, 255}, Case{0.5, 128}, Case{0.0, 0}}) {
        const QImage image =
            render_offscreen({20, 20}, [&](Canvas& canvas) { canvas.draw_image(picture, {0, 0, 10, 10}, c.opacity); });
        EXPECT_NEAR(image.pixelColor(5, 15).alpha(), c.alpha, 1) << c.opacity;
        EXPECT_EQ(image.pixelColor(15, 5).alpha(), 0) << c.opacity;
    }
}

TEST_F(QtFloatingSurfacesTest, TextSitsInItsLineBoxAndIsAsWideAsMeasured) {
    const Font font{12, 0.4};
    const std::string text = "Hold Right Alt to dictate";
    const Size measured = qt_measure_text(text, font);
    EXPECT_GT(measured.width, 100);
    EXPECT_GT(measured.height, 10);
    const QImage blank = render_offscreen({220, 40}, [](Canvas&) {});
    const QImage image = render_offscreen({220, 40}, [&](Canvas& canvas) {
        canvas.draw_text(text, {5, 4}, font, Rgba{1, 1, 1, 1});
    });
    const QRect ink = ink_box(image, blank);
    ASSERT_FALSE(ink.isEmpty());
    // Line box in Qt rows: from 40 - 4 - height down to 36.
    EXPECT_GE(ink.top(), 36 - measured.height - 1);
    EXPECT_LE(ink.bottom(), 36);
    EXPECT_GE(ink.left(), 5);
    EXPECT_NEAR(ink.width(), measured.width, 4);
}

TEST_F(QtFloatingSurfacesTest, BoldTextIsWiderThanRegular) {
    EXPECT_GT(qt_measure_text("quillory quillory", {12, 0.4}).width, qt_measure_text("quillory quillory", {12, 0}).width);
    EXPECT_GT(qt_measure_text("quillory", {12, 0.3}).width, qt_measure_text("quillory", {10, 0.3}).width);
}

TEST_F(QtFloatingSurfacesTest, MissingOrBrokenImagesLoadAsNothing) {
    QtFloatingSurfaces surfaces;
    EXPECT_EQ(surfaces.load_image("/nonexistent/icon_white.png"), nullptr);
    EXPECT_EQ(surfaces.load_image(QUILLORY_SOURCE_DIR "/README.md"), nullptr);
    EXPECT_NE(surfaces.load_image(QUILLORY_SOURCE_DIR "/resources/assets/icon_white.png"), nullptr);
}

TEST_F(QtFloatingSurfacesTest, SurfaceIsAFramelessNeverFocusedClickThroughWindowAtItsFrame) {
    QtFloatingSurfaces surfaces;
    int paints = 0;
    auto surface = surfaces.open({550, 726, 180, 34}, [&](Canvas& canvas) {
        ++paints;
        EXPECT_EQ(canvas.size(), (Size{180, 34}));
        canvas.fill_capsule({0, 0, 180, 34}, RED);
    });
    QWidget* window = only_visible_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(550, 726, 180, 34));
    const Qt::WindowFlags flags = window->windowFlags();
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
                                      Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), window);
    EXPECT_TRUE(window->mask().isEmpty());  // a compositor blends the capsule's edges

    const QImage painted = window->grab().toImage();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(painted.pixelColor(90, 17), QColor(255, 0, 0));
    EXPECT_EQ(painted.pixelColor(0, 0).alpha(), 0);
    surface.reset();
    EXPECT_EQ(only_visible_window(), nullptr);
}

TEST_F(QtFloatingSurfacesTest, WithoutACompositorTheWindowIsCutToTheCapsule) {
    QtFloatingSurfaces surfaces(FloatingWindowHooks{[] { return false; }, {}});
    auto surface = surfaces.open({100, 100, 180, 34}, [](Canvas&) {});
    QWidget* window = only_visible_window();
    ASSERT_NE(window, nullptr);
    const QRegion mask = window->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(179, 33)));
    EXPECT_TRUE(mask.contains(QPoint(90, 17)));
    EXPECT_TRUE(mask.contains(QPoint(2, 17)));
}

TEST_F(QtFloatingSurfacesTest, PrepareHookGetsTheShownWindowsHandle) {
    std::uintptr_t handed = 0;
    QtFloatingSurfaces surfaces(FloatingWindowHooks{{}, [&](std::uintptr_t handle) { handed = handle; }});
    auto surface = surfaces.open({0, 0, 50, 20}, [](Canvas&) {});
    QWidget* window = only_visible_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(handed, static_cast<std::uintptr_t>(window->winId()));
}

// With a platform layer (Wayland's layer shell) no toolkit window opens: the layer gets the
// frame and its screen, and Qt paints each picture into the layer's memory at its scale.
TEST_F(QtFloatingSurfacesTest, APlatformLayerShowsTheSurfaceWhichQtPaintsAtTheLayersScale) {
    auto layer = std::make_shared<FakeFloatingLayer>();
    QtFloatingSurfaces surfaces(FloatingWindowHooks{{}, {}, layer});
    const ScreenLayout layout = surfaces.screen_layout();
    const Rect screen = layout.screens.at(layout.main_screen);
    const Rect frame{screen.x + 10, screen.y + 20, 40, 10};
    // A capsule over the bottom half (the canvas's y grows upward).
    auto surface = surfaces.open(frame, [](Canvas& canvas) { canvas.fill_capsule({0, 0, 40, 5}, RED); });
    EXPECT_EQ(only_visible_window(), nullptr);
    ASSERT_EQ(layer->opened.size(), 1u);
    EXPECT_EQ(layer->opened[0]->frame, frame);
    EXPECT_EQ(layer->opened[0]->screen, screen);

    constexpr std::uint32_t OPAQUE_RED = 0xffff0000;
    for (const int scale : {1, 2}) {
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> pixels = layer->picture(scale, width, height);
        const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
        ASSERT_EQ(width, 40 * scale);
        EXPECT_EQ(at(20 * scale, 8 * scale), OPAQUE_RED) << scale;  // the bottom half, in the middle
        EXPECT_EQ(at(20 * scale, 2 * scale), 0u) << scale;          // the top half: transparent, not left over
        EXPECT_LT(at(0, height - 1) >> 24, 0x40u) << scale;         // outside the round end, but for antialiasing
        EXPECT_EQ(at(20 * scale, height - 1), OPAQUE_RED) << scale;  // the straight edge reaches the bottom
    }
    surface->redraw();
    EXPECT_EQ(layer->opened[0]->redraws, 1);
    surface.reset();
    EXPECT_FALSE(layer->opened[0]->open);
}

TEST_F(QtFloatingSurfacesTest, ScreenLayoutListsTheScreensWithTheMainOne) {
    const ScreenLayout layout = QtFloatingSurfaces().screen_layout();
    ASSERT_FALSE(layout.screens.empty());
    EXPECT_LT(layout.main_screen, layout.screens.size());
    EXPECT_GT(layout.screens[layout.main_screen].width, 0);
}

}  // namespace
}  // namespace quillory::test
