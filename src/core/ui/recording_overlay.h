#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/desktop.h"
#include "core/ui/bar_animation.h"
#include "core/ui/floating_surface.h"
#include "core/ui/random_source.h"
#include "core/ui/recording_overlay_view.h"

namespace quillory {

// The live level pill shown while a recording runs: one floating surface per showing,
// animated by a main-thread frame timer. The audio thread only stores the latest level.
// `show` and `hide` decide on the main thread, in the order they were called; a call
// posted from another thread does nothing once the overlay is gone. Build it with `make`.
class RecordingOverlay final : public RecordingOverlayView, public std::enable_shared_from_this<RecordingOverlay> {
public:
    static std::shared_ptr<RecordingOverlay> make(std::shared_ptr<Desktop> desktop,
                                                  std::shared_ptr<FloatingSurfaces> surfaces,
                                                  std::filesystem::path assets_dir,
                                                  std::unique_ptr<RandomSource> random);
    ~RecordingOverlay() override;
    RecordingOverlay(const RecordingOverlay&) = delete;
    RecordingOverlay& operator=(const RecordingOverlay&) = delete;

    // Shows the pill unless it is shown already (a shown pill keeps its colour and icon).
    void show(std::optional<Rgb> color, std::optional<std::string> icon_name) override;
    void hide() override;
    // Any thread; clamped to 0..1.
    void update_audio_level(double level) override;
    bool is_visible() const override { return _visible; }

    // For tests: the bars as the next paint draws them.
    const BarAnimation& bars() const { return _bars; }
    double audio_level() const { return _audio_level; }

private:
    struct Private {};

public:
    RecordingOverlay(Private, std::shared_ptr<Desktop> desktop, std::shared_ptr<FloatingSurfaces> surfaces,
                     std::filesystem::path assets_dir, std::unique_ptr<RandomSource> random);

private:
    void _show_now(const std::optional<Rgb>& color, const std::optional<std::string>& icon_name);
    void _hide_now();
    void _next_frame();
    void _paint(Canvas& canvas);
    const CanvasImage* _load_icon();

    std::shared_ptr<Desktop> _desktop;
    std::shared_ptr<FloatingSurfaces> _surfaces;
    std::filesystem::path _assets_dir;
    std::unique_ptr<RandomSource> _random;

    // Main thread only.
    std::unique_ptr<FloatingSurface> _surface;
    std::optional<Desktop::TimerId> _frame_timer;
    BarAnimation _bars;
    Rgb _color = COLOR_BLUE;
    std::string _icon_name;
    std::shared_ptr<const CanvasImage> _icon_image;

    // Any thread.
    std::atomic<double> _audio_level{0};
    std::atomic<bool> _visible{false};
};

}  // namespace quillory
