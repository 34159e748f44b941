#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/platform/platform_floating_window.h"

namespace quillory::test {

// A platform floating layer that only records what it is asked to show; `picture` runs a
// surface's drawing into plain memory, as the compositor's shared memory would be.
class FakeFloatingLayer final : public FloatingLayer {
public:
    struct Opened {
        Rect frame;
        Rect screen;
        Draw draw;
        int redraws = 0;
        bool open = true;
    };

    std::unique_ptr<FloatingSurface> open(const Rect& frame, const Rect& screen, Draw draw) override {
        opened.push_back(std::make_shared<Opened>(Opened{frame, screen, std::move(draw)}));
        return std::make_unique<Surface>(opened.back());
    }

    // The latest surface's picture at `scale`: rows of 32-bit premultiplied ARGB pixels.
    std::vector<std::uint32_t> picture(int scale, int& width, int& height) const {
        const Opened& latest = *opened.back();
        width = static_cast<int>(latest.frame.width) * scale;
        height = static_cast<int>(latest.frame.height) * scale;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0xdeadbeef);
        PixelFrame frame{reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 4, scale};
        latest.draw(frame);
        return pixels;
    }

    std::vector<std::shared_ptr<Opened>> opened;

private:
    class Surface final : public FloatingSurface {
    public:
        explicit Surface(std::shared_ptr<Opened> record) : _record(std::move(record)) {}
        ~Surface() override { _record->open = false; }
        void redraw() override { ++_record->redraws; }

    private:
        std::shared_ptr<Opened> _record;
    };
};

}  // namespace quillory::test
