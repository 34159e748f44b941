/*
 * Makes two pixel buffers out of one block of shared memory and keeps track of which the
 * compositor still holds. make() creates the memory file, maps it here, shares it as a pool and
 * cuts the pool into the two buffers. A release event reaches released() through the buffer's
 * owner pointer, which frees the buffer and tells the user of the class.
 */
#include "platform_linux/wayland/shm_buffers.h"

#include "core/util/unique_fd.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quillory::wayland {
namespace {

// The data pointer is the Buffer's own address, given in make(), so a Buffer must stay where it
// is. It does, as the array lives inside a heap object that cannot be copied.
const wl_buffer_listener BUFFER_LISTENER = {
    .release =
        [](void* data, wl_buffer*) {
            auto* buffer = static_cast<ShmBuffers::Buffer*>(data);
            buffer->owner->released(*buffer);
        },
};

}  // namespace

std::unique_ptr<ShmBuffers> ShmBuffers::make(wl_shm* shm, int width, int height, std::string& error,
                                             std::function<void()> on_release) {
    auto buffers = std::make_unique<ShmBuffers>(width, height, std::move(on_release));
    const std::size_t one = static_cast<std::size_t>(buffers->stride()) * static_cast<std::size_t>(height);
    // For 100 by 50 pixels the stride is 400 bytes, one buffer takes 20000 and the file 40000,
    // with the second buffer starting at offset 20000.
    const std::size_t size = one * buffers->_buffers.size();
    const UniqueFd fd(::memfd_create("quillory-floating-window", MFD_CLOEXEC));
    if (fd.get() < 0 || ::ftruncate(fd.get(), static_cast<off_t>(size)) < 0) {
        error = std::string("no shared memory for the picture (") + std::strerror(errno) + ")";
        return nullptr;
    }
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (memory == MAP_FAILED) {
        error = std::string("cannot map the picture's memory (") + std::strerror(errno) + ")";
        return nullptr;
    }
    buffers->_memory = memory;
    buffers->_memory_size = size;
    // The buffers keep the pool alive on the compositor's side.
    const Ptr<wl_shm_pool> pool(wl_shm_create_pool(shm, fd.get(), static_cast<std::int32_t>(size)));
    for (std::size_t i = 0; i < buffers->_buffers.size(); ++i) {
        Buffer& buffer = buffers->_buffers[i];
        buffer.buffer.reset(wl_shm_pool_create_buffer(pool.get(), static_cast<std::int32_t>(i * one), width, height,
                                                      buffers->stride(), WL_SHM_FORMAT_ARGB8888));
        buffer.pixels = static_cast<std::uint8_t*>(memory) + i * one;
        buffer.owner = buffers.get();
        wl_buffer_add_listener(buffer.buffer.get(), &BUFFER_LISTENER, &buffer);
    }
    return buffers;
}

ShmBuffers::ShmBuffers(int width, int height, std::function<void()> on_release)
    : _width(width), _height(height), _on_release(std::move(on_release)) {}

ShmBuffers::~ShmBuffers() {
    // The buffers go before the memory they describe, and with them their listeners, which point
    // into this object.
    for (Buffer& buffer : _buffers) buffer.buffer.reset();
    if (_memory) ::munmap(_memory, _memory_size);
}

void ShmBuffers::released(Buffer& buffer) {
    // Cleared before the callback, so that the callback can already get this buffer from
    // free_buffer().
    buffer.busy = false;
    if (_on_release) _on_release();
}

// Does not mark the buffer as taken: until busy is set, another call returns the same one.
ShmBuffers::Buffer* ShmBuffers::free_buffer() {
    for (Buffer& buffer : _buffers) {
        if (!buffer.busy) return &buffer;
    }
    return nullptr;
}

}  // namespace quillory::wayland
