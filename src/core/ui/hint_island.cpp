#include "core/ui/hint_island.h"

#include <utility>

#include "core/ui/frame_interval.h"
#include "core/ui/hint_island_look.h"
#include "core/ui/main_thread_work.h"
#include "core/ui/screen_placement.h"

namespace quillory {

std::shared_ptr<HintIsland> HintIsland::make(std::shared_ptr<Desktop> desktop, std::shared_ptr<FloatingSurfaces> surfaces,
                                             std::filesystem::path assets_dir, std::string warning_text) {
    return std::make_shared<HintIsland>(Private{}, std::move(desktop), std::move(surfaces), std::move(assets_dir),
                                        std::move(warning_text));
}

HintIsland::HintIsland(Private, std::shared_ptr<Desktop> desktop, std::shared_ptr<FloatingSurfaces> surfaces,
                       std::filesystem::path assets_dir, std::string warning_text)
    : _desktop(std::move(desktop)),
      _surfaces(std::move(surfaces)),
      _assets_dir(std::move(assets_dir)),
      _warning_text(std::move(warning_text)) {}

HintIsland::~HintIsland() {
    _cancel(_frame_timer);
    _cancel(_fade_timer);
}

void HintIsland::show_hotkey_hint(const std::string& hotkey_label) {
    _show("Hold " + hotkey_label + " to dictate", false);
}

void HintIsland::show_permission_warning() { _show(_warning_text, true); }

void HintIsland::show_warning(const std::string& text) { _show(text, true); }

void HintIsland::hide() {
    on_main_thread<HintIsland>(*_desktop, shared_from_this(), [](HintIsland& self) { self._hide_now(); });
}

void HintIsland::_show(std::string text, bool is_warning) {
    on_main_thread<HintIsland>(*_desktop, shared_from_this(),
                               [text = std::move(text), is_warning](HintIsland& self) { self._show_now(text, is_warning); });
}

void HintIsland::_show_now(const std::string& text, bool is_warning) {
    _close_window();
    // A fade already stepping belongs to the island just replaced; the warning never fades.
    if (_fade == Fade::stepping || is_warning) _stop_fade();

    _text = text;
    _is_warning = is_warning;
    _opacity = 1;
    _phase = 0;
    const double text_width = _surfaces->measure_text(text, island_look::TEXT_FONT).width;
    const Size size{static_cast<double>(island_width(text_width)), island_look::HEIGHT};
    const Rect frame = bottom_centre_frame(pointer_screen(_surfaces->screen_layout()), size);
    _load_icon();
    _surface = _surfaces->open(frame, [this](Canvas& canvas) { _paint(canvas); });
    _frame_timer = _desktop->start_repeating_timer(FRAME_INTERVAL, [this] { _next_frame(); });
    _visible = true;

    if (!is_warning && _fade == Fade::none) _start_fade();
}

void HintIsland::_hide_now() {
    _stop_fade();
    _close_window();
}

void HintIsland::_close_window() {
    if (!_surface) return;
    _cancel(_frame_timer);
    _surface.reset();
    _visible = false;
}

void HintIsland::_start_fade() {
    _fade = Fade::waiting;
    _fade_timer = _desktop->start_one_shot_timer(HINT_DISPLAY, [this] {
        _fade_timer.reset();
        _begin_fade_steps();
    });
}

void HintIsland::_stop_fade() {
    _cancel(_fade_timer);
    _fade = Fade::none;
}

// The first step comes at once, then one per frame; the frame after the last step hides.
void HintIsland::_begin_fade_steps() {
    if (!_surface) {
        _fade = Fade::none;
        return;
    }
    _fade = Fade::stepping;
    _fade_steps_done = 0;
    _fade_step();
    _fade_timer = _desktop->start_repeating_timer(FRAME_INTERVAL, [this] { _fade_step(); });
}

void HintIsland::_fade_step() {
    if (_fade_steps_done == FADE_STEPS) {
        _hide_now();
        return;
    }
    ++_fade_steps_done;
    _opacity = 1.0 - static_cast<double>(_fade_steps_done) / FADE_STEPS;
    _surface->redraw();
}

void HintIsland::_next_frame() {
    if (!_surface) return;
    _phase = next_island_phase(_phase);
    _surface->redraw();
}

void HintIsland::_paint(Canvas& canvas) {
    IslandPicture picture;
    picture.text = _text;
    picture.is_warning = _is_warning;
    picture.opacity = _opacity;
    picture.phase = _phase;
    picture.icon = _icon_image.get();
    draw_hint_island(canvas, picture);
}

// Read once for the island's life; a missing file is looked for again at the next showing.
const CanvasImage* HintIsland::_load_icon() {
    if (!_icon_image) _icon_image = _surfaces->load_image(_assets_dir / island_look::ICON);
    return _icon_image.get();
}

void HintIsland::_cancel(std::optional<Desktop::TimerId>& timer) {
    if (timer) _desktop->cancel_timer(*timer);
    timer.reset();
}

}  // namespace quillory
