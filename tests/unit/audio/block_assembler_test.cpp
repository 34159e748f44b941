// Deliveries of any length cut into fixed blocks: nothing lost, nothing repeated, order kept.
#include "core/audio/block_assembler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillory {
namespace {

struct SplitCase {
    std::string name;
    std::size_t block;
    std::vector<std::size_t> deliveries;  // lengths handed over one after another
};

class BlockSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BlockSplits, EveryCompleteBlockComesOutInOrderAndTheRestWaits) {
    const auto& param = GetParam();
    std::vector<std::vector<float>> blocks;
    BlockAssembler assembler(param.block, [&](const float* samples, std::size_t frames) {
        blocks.emplace_back(samples, samples + frames);
    });
    const std::size_t total = std::accumulate(param.deliveries.begin(), param.deliveries.end(), std::size_t{0});
    std::vector<float> stream(total);
    std::iota(stream.begin(), stream.end(), 1.0f);
    std::size_t offset = 0;
    for (const std::size_t length : param.deliveries) {
        assembler.add(std::span<const float>(stream).subspan(offset, length));
        offset += length;
    }

    ASSERT_EQ(blocks.size(), total / param.block);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i].size(), param.block);
        EXPECT_EQ(blocks[i], std::vector<float>(stream.begin() + static_cast<std::ptrdiff_t>(i * param.block),
                                                stream.begin() + static_cast<std::ptrdiff_t>((i + 1) * param.block)))
            << "block " << i;
    }
    EXPECT_EQ(assembler.pending_frames(), total % param.block);
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, BlockSplits,
    ::testing::Values(SplitCase{"exact_blocks", 512, {512, 512, 512}},
                      SplitCase{"one_server_batch_of_250ms", 512, {4000}},
                      SplitCase{"uneven_batches", 512, {100, 1000, 7, 417, 2048, 1}},
                      SplitCase{"single_frames", 4, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
                      SplitCase{"nothing", 512, {0, 0}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(BlockAssembler, AGapBecomesSilenceBetweenTheSamplesAroundIt) {
    std::vector<float> out;
    BlockAssembler assembler(4, [&](const float* samples, std::size_t frames) { out.insert(out.end(), samples, samples + frames); });
    const std::vector<float> before{1, 2, 3};
    const std::vector<float> after{4, 5, 6, 7, 8};
    assembler.add(before);
    assembler.add_silence(4);
    assembler.add(after);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 4, 5, 6, 7, 8}));
}

// A handler that throws loses its own block, not the ones after it.
TEST(BlockAssembler, AfterAFailingHandlerTheNextBlockStartsClean) {
    std::vector<std::vector<float>> blocks;
    bool fail = true;
    BlockAssembler assembler(2, [&](const float* samples, std::size_t frames) {
        if (std::exchange(fail, false)) throw std::runtime_error("handler failed");
        blocks.emplace_back(samples, samples + frames);
    });
    const std::vector<float> first{1, 2};
    const std::vector<float> second{3, 4};
    EXPECT_THROW(assembler.add(first), std::runtime_error);
    EXPECT_EQ(assembler.pending_frames(), 0u);
    assembler.add(second);
    EXPECT_EQ(blocks, (std::vector<std::vector<float>>{{3, 4}}));
}

TEST(BlockAssembler, RefusesBlocksOfNoLength) {
    EXPECT_THROW(BlockAssembler(0, [](const float*, std::size_t) {}), std::invalid_argument);
}

}  // namespace
}  // namespace quillory
