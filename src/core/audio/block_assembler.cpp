#include "core/audio/block_assembler.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quillory {

BlockAssembler::BlockAssembler(std::size_t block_frames, AudioBlockHandler handler)
    : _handler(std::move(handler)), _block(block_frames, 0.0f) {
    if (block_frames == 0) throw std::invalid_argument("BlockAssembler needs a block length above zero");
}

template <typename Fill>
void BlockAssembler::_add(std::size_t frames, Fill fill) {
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t take = std::min(frames - done, _block.size() - _filled);
        fill(done, take, _block.data() + _filled);
        _filled += take;
        done += take;
        if (_filled == _block.size()) {
            _filled = 0;  // first: a handler that throws leaves an empty block behind
            _handler(_block.data(), _block.size());
        }
    }
}

void BlockAssembler::add(std::span<const float> samples) {
    _add(samples.size(), [&](std::size_t from, std::size_t count, float* to) {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(from), count, to);
    });
}

void BlockAssembler::add_silence(std::size_t frames) {
    _add(frames, [](std::size_t, std::size_t count, float* to) { std::fill_n(to, count, 0.0f); });
}

}  // namespace quillory
