// CPU cost of the floating indicators on a real X server (run by scripts/bench_floating.sh
// inside the rig): the recording overlay animating at 30 frames per second with a level fed
// like the audio thread feeds it, the hint island's moving border, and the idle process with
// both hidden, before and after they were shown. Prints one line per phase:
//   [floating] <phase>: <percent> % of one core, <paints> paints in <seconds> s
//   floating_cpu [seconds per phase]     (default 10)
#include <QApplication>
#include "build_paths.h"
#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/platform/platform_floating_window.h"
#include "core/ui/bar_animation.h"
#include "core/ui/hint_island.h"
#include "core/ui/hint_island_look.h"
#include "core/ui/random_source.h"
#include "core/ui/recording_overlay.h"
#include "core/ui/recording_overlay_look.h"
#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_floating_surfaces.h"

namespace quillory {
namespace {

// The real surfaces, counting the paints that reach the painters.
class CountingSurfaces final : public FloatingSurfaces {
public:
    explicit CountingSurfaces(std::shared_ptr<FloatingSurfaces> inner) : _inner(std::move(inner)) {}
    ScreenLayout screen_layout() const override { return _inner->screen_layout(); }
    std::unique_ptr<FloatingSurface> open(const Rect& frame, Painter paint) override {
        return _inner->open(frame, [this, paint = std::move(paint)](Canvas& canvas) {
            ++paints;
            paint(canvas);
        });
    }
    std::shared_ptr<const CanvasImage> load_image(const std::filesystem::path& file) override {
        return _inner->load_image(file);
    }
    Size measure_text(const std::string& text, const Font& font) const override { return _inner->measure_text(text, font); }

    int paints = 0;

private:
    std::shared_ptr<FloatingSurfaces> _inner;
};

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void run_events_for(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(const std::string& phase, std::chrono::seconds time, CountingSurfaces& surfaces) {
    const int paints_before = surfaces.paints;
    const double cpu_before = process_cpu_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    run_events_for(time);
    const double cpu = process_cpu_seconds() - cpu_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    std::printf("[floating] %s: %.2f %% of one core, %d paints in %.1f s\n", phase.c_str(), 100.0 * cpu / wall,
                surfaces.paints - paints_before, wall);
    std::fflush(stdout);
}

// The drawing alone, offscreen: what one frame's paint costs without the window system.
void measure_paint(const std::string& picture, const Size& size, const FloatingSurfaces::Painter& paint) {
    constexpr int FRAMES = 600;
    const double cpu_before = process_cpu_seconds();
    for (int i = 0; i < FRAMES; ++i) render_offscreen(size, paint);
    const double per_frame = (process_cpu_seconds() - cpu_before) / FRAMES;
    std::printf("[floating] %s paint alone: %.0f us per frame, %.2f %% of one core at 30 frames per second\n",
                picture.c_str(), per_frame * 1e6, 100.0 * per_frame * 30);
    std::fflush(stdout);
}

int run(int argc, char** argv) {
    const std::chrono::seconds phase_time(argc > 1 ? std::atoi(argv[1]) : 10);
    QApplication application(argc, argv);
    auto desktop = std::make_shared<QtDesktop>();
    auto surfaces = std::make_shared<CountingSurfaces>(std::make_shared<QtFloatingSurfaces>(
        FloatingWindowHooks{platform_has_compositor, platform_prepare_floating_window}));
    const std::filesystem::path assets = std::filesystem::path(QUILLORY_SOURCE_DIR) / "resources/assets";
    auto overlay = RecordingOverlay::make(desktop, surfaces, assets, make_random_source());
    auto island = HintIsland::make(desktop, surfaces, assets);
    run_events_for(std::chrono::milliseconds(500));  // start-up settles

    measure("both hidden, before showing", phase_time, *surfaces);

    // Levels arrive as the recorder reports them: one 512-sample block every 32 ms.
    std::atomic<bool> feeding{true};
    overlay->show(std::nullopt, std::nullopt);
    std::thread feeder([&] {
        for (int block = 0; feeding; ++block) {
            overlay->update_audio_level(0.5 + 0.4 * ((block % 7) / 7.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(32));
        }
    });
    measure("recording overlay visible", phase_time, *surfaces);
    feeding = false;
    feeder.join();
    overlay->hide();

    island->show_permission_warning();
    measure("hint island visible", phase_time, *surfaces);
    island->hide();
    run_events_for(std::chrono::milliseconds(200));

    measure("both hidden, after showing", phase_time, *surfaces);

    const auto icon = surfaces->load_image(assets / "icon_blue.png");
    BarAnimation bars;
    const auto random = make_random_source();
    for (int i = 0; i < 10; ++i) bars.step(0.6, *random);
    measure_paint("recording overlay", overlay_look::WINDOW_SIZE, [&](Canvas& canvas) {
        draw_recording_overlay(canvas, OverlayPicture{COLOR_BLUE, icon.get(), bars.bar_heights()});
    });
    const auto white = surfaces->load_image(assets / island_look::ICON);
    const IslandPicture hint{"Hold Menu to dictate", false, 1.0, 1.2, white.get()};
    const double width = island_width(surfaces->measure_text(hint.text, island_look::TEXT_FONT).width);
    measure_paint("hint island", Size{width, island_look::HEIGHT},
                  [&](Canvas& canvas) { draw_hint_island(canvas, hint); });
    return 0;
}

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) { return quillory::run(argc, argv); }
