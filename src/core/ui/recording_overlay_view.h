#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "core/ui/color.h"

namespace quillory {

// The floating recording indicator as the controller sees it.
class RecordingOverlayView {
public:
    virtual ~RecordingOverlayView() = default;
    // Any thread. Absent values mean the default accent (blue, "icon_blue.png").
    virtual void show(std::optional<Rgb> color, std::optional<std::string> icon_name) = 0;
    virtual void hide() = 0;
    // Any thread (the audio thread calls them for every block while recording).
    virtual void update_audio_level(double level) = 0;
    virtual bool is_visible() const = 0;
};

// Stands in until the real indicator is wired: it only remembers whether it is shown.
class NullRecordingOverlay final : public RecordingOverlayView {
public:
    void show(std::optional<Rgb>, std::optional<std::string>) override { _visible = true; }
    void hide() override { _visible = false; }
    void update_audio_level(double) override {}
    bool is_visible() const override { return _visible; }

private:
    std::atomic<bool> _visible{false};
};

}  // namespace quillory
