#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/desktop.h"
#include "core/ui/floating_surface.h"
#include "core/ui/hint_island_view.h"

namespace quillory {

// The hint island: the hotkey hint, which fades out by itself, or the permission warning,
// which stays. Border animation and fade run on main-thread timers; every operation
// decides on the main thread, in call order. Build it with `make`.
//
// Fade rules: a hint fades HINT_DISPLAY time after the first of a run of hints was shown (a
// hint shown while an earlier hint's fade is still waiting adopts that fade); a hint shown
// while a fade is stepping gets a fade of its own; the warning cancels any fade, and `hide`
// stops every timer.
class HintIsland final : public HintIslandView, public std::enable_shared_from_this<HintIsland> {
public:
    static constexpr std::chrono::seconds HINT_DISPLAY{8};
    static constexpr int FADE_STEPS = 15;
    static constexpr const char* WARNING_TEXT = "\u26A0 Enable Accessibility in System Settings";

    // `warning_text` is the permission warning in the platform's words (the default is
    // macOS's).
    static std::shared_ptr<HintIsland> make(std::shared_ptr<Desktop> desktop, std::shared_ptr<FloatingSurfaces> surfaces,
                                            std::filesystem::path assets_dir, std::string warning_text = WARNING_TEXT);
    ~HintIsland() override;
    HintIsland(const HintIsland&) = delete;
    HintIsland& operator=(const HintIsland&) = delete;

    void show_hotkey_hint(const std::string& hotkey_label) override;
    void show_permission_warning() override;
    // A warning in words of the caller's own; it stays like the permission warning.
    void show_warning(const std::string& text);
    void hide() override;
    bool is_visible() const override { return _visible; }

    // For tests: what the next paint draws.
    const std::string& text() const { return _text; }
    bool is_warning() const { return _is_warning; }
    double opacity() const { return _opacity; }
    double phase() const { return _phase; }

private:
    struct Private {};

public:
    HintIsland(Private, std::shared_ptr<Desktop> desktop, std::shared_ptr<FloatingSurfaces> surfaces,
               std::filesystem::path assets_dir, std::string warning_text);

private:
    enum class Fade { none, waiting, stepping };

    void _show(std::string text, bool is_warning);
    void _show_now(const std::string& text, bool is_warning);
    void _hide_now();
    void _close_window();
    void _start_fade();
    void _stop_fade();
    void _begin_fade_steps();
    void _fade_step();
    void _next_frame();
    void _paint(Canvas& canvas);
    const CanvasImage* _load_icon();
    void _cancel(std::optional<Desktop::TimerId>& timer);

    std::shared_ptr<Desktop> _desktop;
    std::shared_ptr<FloatingSurfaces> _surfaces;
    std::filesystem::path _assets_dir;
    std::string _warning_text;

    // Main thread only.
    std::unique_ptr<FloatingSurface> _surface;
    std::optional<Desktop::TimerId> _frame_timer;
    std::optional<Desktop::TimerId> _fade_timer;
    Fade _fade = Fade::none;
    int _fade_steps_done = 0;
    std::string _text;
    bool _is_warning = false;
    double _opacity = 1;
    double _phase = 0;
    std::shared_ptr<const CanvasImage> _icon_image;  // kept for the island's life once loaded

    std::atomic<bool> _visible{false};
};

}  // namespace quillory
