#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quillory {

// The rolling last second of audio, as whole blocks, oldest first. After each push, oldest
// blocks are dropped while the total exceeds the limit, so with 512-sample blocks and a
// 16,000-sample limit it settles at 31 blocks (15,872 samples).
//
// Blocks live in a ring of reusable slots: once the ring has grown to fit the stream's block
// size, pushing allocates nothing.
class PreRollBuffer {
public:
    PreRollBuffer(std::size_t limit_samples, std::size_t expected_block_size);

    void push(std::span<const float> block);
    // Forgets every block (the slots stay for reuse).
    void clear();
    // Appends the held blocks, oldest first.
    void append_to(std::vector<float>& out) const;

    std::size_t block_count() const { return _count; }
    std::size_t sample_count() const { return _samples; }

private:
    std::vector<float>& _slot(std::size_t i) { return _slots[(_head + i) % _slots.size()]; }
    const std::vector<float>& _slot(std::size_t i) const { return _slots[(_head + i) % _slots.size()]; }
    void _grow();

    std::size_t _limit;
    std::vector<std::vector<float>> _slots;
    std::size_t _head = 0;
    std::size_t _count = 0;
    std::size_t _samples = 0;
};

}  // namespace quillory
