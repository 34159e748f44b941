// The floating indicators drawn by Qt, compared with committed reference pictures.
// QUILLORY_UPDATE_REFERENCES=1 rewrites the references from the current renders; every run
// leaves its renders in <build>/tests/floating_qt_renders/ for a look.
#include <gtest/gtest.h>
#include "build_paths.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/app/menu/key_wording.h"
#include "core/ui/bar_animation.h"
#include "core/ui/hint_island.h"
#include "core/ui/hint_island_look.h"
#include "core/ui/recording_overlay_look.h"
#include "desktop_qt/qt_floating_surfaces.h"
#include "desktop_qt/qt_painter_canvas.h"
#include "fakes/scripted_random.h"
#include "pixel_compare.h"

namespace quillory::test {
namespace {

const std::filesystem::path REFERENCES = std::filesystem::path(QUILLORY_SOURCE_DIR) / "tests/unit/floating_qt/reference";
const std::filesystem::path RENDERS = std::filesystem::path(QUILLORY_BINARY_DIR) / "tests/floating_qt_renders";
const std::filesystem::path ASSETS = std::filesystem::path(QUILLORY_SOURCE_DIR) / "resources/assets";

constexpr int TOLERANCE = 8;      // per channel, out of 255
constexpr int INK_SLACK = 3;      // points each edge of the text's ink box may move

// The references were drawn with the fonts of the Linux test machines. Elsewhere (CoreText on
// macOS) the same text comes out in other fonts, of other widths and heights: there only what
// the layout decides is compared, where the text starts and that it is centred vertically, and
// every pixel outside the text still has to match.
#ifdef Q_OS_MACOS
constexpr bool SAME_FONTS_AS_REFERENCES = false;
#else
constexpr bool SAME_FONTS_AS_REFERENCES = true;
#endif

class FloatingPicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { std::filesystem::create_directories(RENDERS); }
};

std::shared_ptr<const CanvasImage> load_icon(const std::string& name) {
    return QtFloatingSurfaces().load_image(ASSETS / name);
}

struct Scene {
    std::string name;
    double default_width;  // 0: the island's width for its text
    // Paints the scene; `with_text` false leaves the text out (the ink box's background).
    std::function<void(Canvas&, bool with_text)> paint;
    std::string text = {};  // an island's text
};

BarAnimation::Heights bars_after(int frames, double level, std::vector<double> jitter) {
    BarAnimation bars;
    ScriptedRandom random(std::move(jitter));
    for (int i = 0; i < frames; ++i) bars.step(level, random);
    return bars.bar_heights();
}

// Draws the overlay; without text, the word is measured but drawn with nothing in it.
class TextlessCanvas final : public Canvas {
public:
    explicit TextlessCanvas(Canvas& inner) : _inner(inner) {}
    Size size() const override { return _inner.size(); }
    Size measure_text(const std::string& text, const Font& font) const override { return _inner.measure_text(text, font); }
    void fill_capsule(const Rect& rect, const Rgba& color) override { _inner.fill_capsule(rect, color); }
    void stroke_capsule(const Rect& rect, double width, const Rgba& color) override { _inner.stroke_capsule(rect, width, color); }
    void fill_triangle(const Point& a, const Point& b, const Point& c, const Rgba& color) override {
        _inner.fill_triangle(a, b, c, color);
    }
    void draw_image(const CanvasImage& image, const Rect& rect, double opacity) override {
        _inner.draw_image(image, rect, opacity);
    }
    void draw_text(const std::string&, const Point&, const Font&, const Rgba&) override {}
    void save() override { _inner.save(); }
    void clip_capsule(const Rect& rect) override { _inner.clip_capsule(rect); }
    void restore() override { _inner.restore(); }

private:
    Canvas& _inner;
};

std::vector<Scene> scenes() {
    const auto overlay = [](Rgb accent, const std::string& icon_name, BarAnimation::Heights heights) {
        return [=](Canvas& canvas, bool with_text) {
            const auto image = load_icon(icon_name);
            OverlayPicture picture{accent, image.get(), heights};
            if (with_text) {
                draw_recording_overlay(canvas, picture);
            } else {
                TextlessCanvas textless(canvas);
                draw_recording_overlay(textless, picture);
            }
        };
    };
    const auto island = [](const std::string& text, bool warning, double phase, double opacity) {
        return [=](Canvas& canvas, bool with_text) {
            const auto image = load_icon(island_look::ICON);
            IslandPicture picture{text, warning, opacity, phase, image.get()};
            if (with_text) {
                draw_hint_island(canvas, picture);
            } else {
                TextlessCanvas textless(canvas);
                draw_hint_island(textless, picture);
            }
        };
    };
    const std::string hint = "Hold Right Alt to dictate";
    const std::string linux_warning = KeyWording::for_platform(Platform::linux_desktop).permission_warning;
    return {
        {"overlay_silence", 180, overlay(COLOR_BLUE, "icon_blue.png", bars_after(40, 0.0, {0.0})), ""},
        {"overlay_speech", 180, overlay(COLOR_BLUE, "icon_blue.png", bars_after(12, 0.45, {0.08, -0.05, 0.02})), ""},
        {"overlay_loud_command", 180, overlay(COLOR_GREEN, "icon_green.png", bars_after(9, 1.0, {0.1, -0.1, 0.04})), ""},
        {"island_hint", 0, island(hint, false, 1.2, 1.0), hint},
        {"island_warning", 0, island(HintIsland::WARNING_TEXT, true, 2.5, 1.0), HintIsland::WARNING_TEXT},
        {"island_warning_linux", 0, island(linux_warning, true, 2.5, 1.0), linux_warning},
        {"island_hint_fading", 0, island(hint, false, 1.2, 0.4), hint},
    };
}

TEST_F(FloatingPicturesTest, RendersMatchTheReferencePictures) {
    const bool update = std::getenv("QUILLORY_UPDATE_REFERENCES") != nullptr;
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        const std::filesystem::path reference_file = REFERENCES / (scene.name + ".png");
        QImage reference(QString::fromStdString(reference_file.string()));

        double width = scene.default_width;
        if (width == 0) {
            // An island's width follows its text; with a reference, keep the reference's width
            // so that another font only moves the text.
            width = !reference.isNull() && !update ? reference.width()
                                                   : island_width(qt_measure_text(scene.text, island_look::TEXT_FONT).width);
        }
        const Size size{width, scene.name.starts_with("island") ? island_look::HEIGHT : 34.0};
        const QImage actual = render_offscreen(size, [&](Canvas& canvas) { scene.paint(canvas, true); });
        const QImage background = render_offscreen(size, [&](Canvas& canvas) { scene.paint(canvas, false); });
        actual.save(QString::fromStdString((RENDERS / (scene.name + ".png")).string()));

        if (update) {
            std::filesystem::create_directories(REFERENCES);
            ASSERT_TRUE(actual.save(QString::fromStdString(reference_file.string())));
            continue;
        }
        ASSERT_FALSE(reference.isNull()) << "missing reference " << reference_file;

        const QRect actual_ink = ink_box(actual, background);
        const QRect reference_ink = ink_box(reference, background);
        ASSERT_FALSE(actual_ink.isEmpty()) << "no text drawn";
        EXPECT_LE(std::abs(actual_ink.left() - reference_ink.left()), INK_SLACK);
        if (SAME_FONTS_AS_REFERENCES) {
            EXPECT_LE(std::abs(actual_ink.right() - reference_ink.right()), INK_SLACK);
            EXPECT_LE(std::abs(actual_ink.top() - reference_ink.top()), INK_SLACK);
            EXPECT_LE(std::abs(actual_ink.bottom() - reference_ink.bottom()), INK_SLACK);
        } else {
            // Centres compared in doubled coordinates, so that half points count.
            EXPECT_LE(std::abs((actual_ink.top() + actual_ink.bottom()) - (reference_ink.top() + reference_ink.bottom())),
                      2 * INK_SLACK);
        }

        const QRect text_area = (actual_ink | reference_ink).adjusted(-2, -2, 2, 2);
        EXPECT_EQ(compare_pixels(actual, reference, TOLERANCE, text_area), "");
    }
}

}  // namespace
}  // namespace quillory::test
