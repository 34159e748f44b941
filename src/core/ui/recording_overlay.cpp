#include "core/ui/recording_overlay.h"

#include <utility>

#include "core/ui/frame_interval.h"
#include "core/ui/main_thread_work.h"
#include "core/ui/recording_overlay_look.h"
#include "core/ui/screen_placement.h"

namespace quillory {

std::shared_ptr<RecordingOverlay> RecordingOverlay::make(std::shared_ptr<Desktop> desktop,
                                                         std::shared_ptr<FloatingSurfaces> surfaces,
                                                         std::filesystem::path assets_dir,
                                                         std::unique_ptr<RandomSource> random) {
    return std::make_shared<RecordingOverlay>(Private{}, std::move(desktop), std::move(surfaces),
                                              std::move(assets_dir), std::move(random));
}

RecordingOverlay::RecordingOverlay(Private, std::shared_ptr<Desktop> desktop, std::shared_ptr<FloatingSurfaces> surfaces,
                                   std::filesystem::path assets_dir, std::unique_ptr<RandomSource> random)
    : _desktop(std::move(desktop)),
      _surfaces(std::move(surfaces)),
      _assets_dir(std::move(assets_dir)),
      _random(std::move(random)) {}

RecordingOverlay::~RecordingOverlay() {
    if (_frame_timer) _desktop->cancel_timer(*_frame_timer);
}

void RecordingOverlay::show(std::optional<Rgb> color, std::optional<std::string> icon_name) {
    on_main_thread<RecordingOverlay>(*_desktop, shared_from_this(),
                                     [color, icon = std::move(icon_name)](RecordingOverlay& self) {
                                         self._show_now(color, icon);
                                     });
}

void RecordingOverlay::hide() {
    on_main_thread<RecordingOverlay>(*_desktop, shared_from_this(), [](RecordingOverlay& self) { self._hide_now(); });
}

void RecordingOverlay::update_audio_level(double level) { _audio_level = clamp_level(level); }

void RecordingOverlay::_show_now(const std::optional<Rgb>& color, const std::optional<std::string>& icon_name) {
    if (_surface) return;
    _color = color.value_or(COLOR_BLUE);
    const std::string icon = icon_name.value_or("");
    _icon_name = icon.empty() ? overlay_look::DEFAULT_ICON : icon;
    _icon_image.reset();
    _bars = BarAnimation{};
    _audio_level = 0;

    const Rect frame = bottom_centre_frame(pointer_screen(_surfaces->screen_layout()), overlay_look::WINDOW_SIZE);
    _surface = _surfaces->open(frame, [this](Canvas& canvas) { _paint(canvas); });
    _frame_timer = _desktop->start_repeating_timer(FRAME_INTERVAL, [this] { _next_frame(); });
    _visible = true;
}

void RecordingOverlay::_hide_now() {
    if (!_surface) return;
    if (_frame_timer) _desktop->cancel_timer(*_frame_timer);
    _frame_timer.reset();
    _surface.reset();
    _visible = false;
}

void RecordingOverlay::_next_frame() {
    if (!_surface) return;
    _bars.step(_audio_level, *_random);
    _surface->redraw();
}

void RecordingOverlay::_paint(Canvas& canvas) {
    OverlayPicture picture;
    picture.accent = _color;
    picture.icon = _load_icon();
    picture.bar_heights = _bars.bar_heights();
    draw_recording_overlay(canvas, picture);
}

// Read once per showing; a missing file is looked for again at the next paint.
const CanvasImage* RecordingOverlay::_load_icon() {
    if (!_icon_image) _icon_image = _surfaces->load_image(_assets_dir / std::filesystem::path(_icon_name).filename());
    return _icon_image.get();
}

}  // namespace quillory
