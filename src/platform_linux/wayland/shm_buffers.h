#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform_linux/wayland/wayland_objects.h"

namespace quillory::wayland {

// Two pixel buffers of one size in memory shared with the compositor (ARGB8888), so one can
// be drawn while the compositor still shows the other. Main thread only.
class ShmBuffers {
public:
    struct Buffer {
        Ptr<wl_buffer> buffer;
        std::uint8_t* pixels = nullptr;
        bool busy = false;  // attached, and not yet released by the compositor
        ShmBuffers* owner = nullptr;
    };

    // Null, with the reason in `error`, when the memory cannot be had. `on_release` runs
    // when the compositor hands a buffer back.
    static std::unique_ptr<ShmBuffers> make(wl_shm* shm, int width, int height, std::string& error,
                                            std::function<void()> on_release);
    ShmBuffers(int width, int height, std::function<void()> on_release);
    ~ShmBuffers();

    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // A buffer the compositor does not hold, or null while it holds both.
    Buffer* free_buffer();
    int width() const { return _width; }
    int height() const { return _height; }
    int stride() const { return _width * 4; }
    // The compositor's release of `buffer`.
    void released(Buffer& buffer);

private:
    const int _width;
    const int _height;
    std::function<void()> _on_release;
    void* _memory = nullptr;
    std::size_t _memory_size = 0;
    std::array<Buffer, 2> _buffers;
};

}  // namespace quillory::wayland
