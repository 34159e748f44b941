#pragma once

#include "core/audio/audio_input.h"

#include <cstddef>
#include <span>
#include <vector>

namespace quillory {

// Cuts whatever lengths an audio library delivers into blocks of one fixed size, as the
// recorder and the detector expect them: every complete block goes to the handler in order,
// the rest waits for the next delivery. Gaps the library reports go in as silence.
class BlockAssembler {
public:
    BlockAssembler(std::size_t block_frames, AudioBlockHandler handler);

    void add(std::span<const float> samples);
    void add_silence(std::size_t frames);
    std::size_t pending_frames() const { return _filled; }

private:
    template <typename Fill>
    void _add(std::size_t frames, Fill fill);

    AudioBlockHandler _handler;
    std::vector<float> _block;
    std::size_t _filled = 0;
};

}  // namespace quillory
