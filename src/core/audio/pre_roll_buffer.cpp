/*
 * Keeps the latest blocks in a ring, where `_head` is the oldest slot and `_count` and `_samples`
 * describe what is held. `push` writes behind the newest block, then drops from the head until the
 * total fits the limit.
 */
#include "core/audio/pre_roll_buffer.h"

#include <utility>

namespace quillory {

PreRollBuffer::PreRollBuffer(std::size_t limit_samples, std::size_t expected_block_size)
    : _limit(limit_samples) {
    // Enough slots for the settled pre-roll plus the block pushed before trimming.
    const std::size_t block = expected_block_size > 0 ? expected_block_size : 1;
    // 16,000 / 512 + 2 gives 33 slots: 31 settled blocks, the one being pushed and a spare.
    _slots.resize(limit_samples / block + 2);
    for (auto& slot : _slots) slot.reserve(block);
}

void PreRollBuffer::push(std::span<const float> block) {
    if (_count == _slots.size()) _grow();
    auto& slot = _slot(_count);
    slot.assign(block.begin(), block.end());
    ++_count;
    _samples += block.size();
    // A block larger than the limit drops itself too, leaving the buffer empty.
    while (_samples > _limit && _count > 0) {
        _samples -= _slots[_head].size();
        _head = (_head + 1) % _slots.size();
        --_count;
    }
}

void PreRollBuffer::clear() {
    _head = 0;
    _count = 0;
    _samples = 0;
}

void PreRollBuffer::append_to(std::vector<float>& out) const {
    for (std::size_t i = 0; i < _count; ++i) {
        const auto& slot = _slot(i);
        out.insert(out.end(), slot.begin(), slot.end());
    }
}

void PreRollBuffer::_grow() {
    std::vector<std::vector<float>> slots;
    slots.reserve(_slots.size() * 2);
    // Moving oldest first unrolls the ring, so `_head` can restart at 0.
    for (std::size_t i = 0; i < _count; ++i) slots.push_back(std::move(_slot(i)));
    slots.resize(_slots.size() * 2);
    _slots = std::move(slots);
    _head = 0;
}

}  // namespace quillory
