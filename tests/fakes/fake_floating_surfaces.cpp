#include "fakes/fake_floating_surfaces.h"

#include <utility>

namespace quillory::test {

namespace {

class FakeSurface final : public FloatingSurface {
public:
    explicit FakeSurface(std::shared_ptr<FakeFloatingSurfaces::Opened> record) : _record(std::move(record)) {}
    ~FakeSurface() override { _record->open = false; }
    FakeSurface(const FakeSurface&) = delete;
    FakeSurface& operator=(const FakeSurface&) = delete;
    void redraw() override { ++_record->redraws; }

private:
    std::shared_ptr<FakeFloatingSurfaces::Opened> _record;
};

}  // namespace

std::unique_ptr<FloatingSurface> FakeFloatingSurfaces::open(const Rect& frame, Painter paint) {
    auto record = std::make_shared<Opened>(Opened{frame, std::move(paint)});
    opened.push_back(record);
    return std::make_unique<FakeSurface>(record);
}

std::shared_ptr<const CanvasImage> FakeFloatingSurfaces::load_image(const std::filesystem::path& file) {
    image_loads.push_back(file);
    if (!image_files.count(file.filename().string())) return nullptr;
    return std::make_shared<NamedImage>(file.filename().string());
}

RecordingCanvas FakeFloatingSurfaces::paint_latest() const {
    const Opened& surface = latest();
    RecordingCanvas canvas(Size{surface.frame.width, surface.frame.height});
    canvas.metrics = metrics;
    surface.paint(canvas);
    return canvas;
}

int FakeFloatingSurfaces::open_count() const {
    int count = 0;
    for (const auto& surface : opened) count += surface->open ? 1 : 0;
    return count;
}

}  // namespace quillory::test
