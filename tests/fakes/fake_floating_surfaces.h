#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ui/floating_surface.h"
#include "fakes/recording_canvas.h"

namespace quillory::test {

// Floating surfaces that exist only as records: where each was opened, whether it is still
// open, how often it was asked to redraw; `paint` runs a surface's painter on a recording canvas.
class FakeFloatingSurfaces final : public FloatingSurfaces {
public:
    struct Opened {
        Rect frame;
        Painter paint;
        int redraws = 0;
        bool open = true;
    };

    ScreenLayout screen_layout() const override { return layout; }
    std::unique_ptr<FloatingSurface> open(const Rect& frame, Painter paint) override;
    std::shared_ptr<const CanvasImage> load_image(const std::filesystem::path& file) override;
    Size measure_text(const std::string& text, const Font& font) const override { return metrics.measure_text(text, font); }

    // The calls the latest surface's painter makes on a canvas of its frame's size.
    RecordingCanvas paint_latest() const;
    const Opened& latest() const { return *opened.back(); }
    int open_count() const;

    ScreenLayout layout{Point{100, 100}, {Rect{0, 0, 1280, 800}}, 0};
    std::set<std::string> image_files;  // file names that load
    std::vector<std::filesystem::path> image_loads;
    TableTextMeasure metrics;
    std::vector<std::shared_ptr<Opened>> opened;
};

}  // namespace quillory::test
