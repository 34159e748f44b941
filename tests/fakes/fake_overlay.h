#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/hint_island_view.h"
#include "core/ui/recording_overlay_view.h"

namespace quillory::test {

// Records how the recording indicator is shown and fed.
class FakeOverlay final : public RecordingOverlayView {
public:
    struct Shown {
        std::optional<Rgb> color;
        std::optional<std::string> icon;
    };
    void show(std::optional<Rgb> color, std::optional<std::string> icon_name) override {
        std::lock_guard lock(_mutex);
        shown.push_back(Shown{color, icon_name});
        _visible = true;
    }
    void hide() override { _visible = false; }
    void update_audio_level(double level) override {
        std::lock_guard lock(_mutex);
        levels.push_back(level);
    }
    bool is_visible() const override { return _visible; }
    std::vector<double> recorded_levels() const {
        std::lock_guard lock(_mutex);
        return levels;
    }

    std::vector<Shown> shown;
    std::vector<double> levels;

private:
    mutable std::mutex _mutex;
    std::atomic<bool> _visible{false};
};

// Records what the hint island was asked to show.
class FakeHintIsland final : public HintIslandView {
public:
    void show_hotkey_hint(const std::string& hotkey_label) override {
        hints.push_back(hotkey_label);
        _visible = true;
    }
    void show_permission_warning() override {
        ++warnings;
        _visible = true;
    }
    void hide() override {
        ++hides;
        _visible = false;
    }
    bool is_visible() const override { return _visible; }

    std::vector<std::string> hints;
    int warnings = 0;
    int hides = 0;

private:
    bool _visible = false;
};

}  // namespace quillory::test
