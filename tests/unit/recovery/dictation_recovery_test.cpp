// The main thread's view of kept recordings and the last transcript.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/audio/wav_encoder.h"
#include "core/recovery/dictation_recovery.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;

class DictationRecoveryTest : public ::testing::Test {
protected:
    fs::path keep() { return keeper->keep(_audio_to_wav(std::vector<float>(160, 0.5F))); }

    ScratchDir scratch;
    std::shared_ptr<ClipKeeper> keeper = std::make_shared<ClipKeeper>(scratch.path() / "kept");
};

TEST_F(DictationRecoveryTest, SeesRecordingsKeptBeforeItExisted) {
    const auto kept = keep();
    DictationRecovery recovery(keeper);
    EXPECT_TRUE(recovery.has_kept_clip());
    EXPECT_TRUE(recovery.can_retry());
    EXPECT_EQ(recovery.take_clip_to_retry(), kept);
}

TEST_F(DictationRecoveryTest, ARecordingBeingRetriedIsNotHandedOutTwice) {
    DictationRecovery recovery(keeper);
    const auto older = keep();
    const auto newer = keep();
    recovery.refresh();

    EXPECT_EQ(recovery.take_clip_to_retry(), newer);
    EXPECT_EQ(recovery.take_clip_to_retry(), older);
    EXPECT_EQ(recovery.take_clip_to_retry(), std::nullopt);
    EXPECT_TRUE(recovery.has_kept_clip());  // still shown, but there is nothing to start
    EXPECT_FALSE(recovery.can_retry());

    recovery.retry_finished(newer);  // failed again: it stays and may be tried again
    EXPECT_TRUE(recovery.can_retry());
    EXPECT_EQ(recovery.take_clip_to_retry(), newer);
}

TEST_F(DictationRecoveryTest, DeliveryDeletesTheKeptRecordingOnly) {
    DictationRecovery recovery(keeper);
    const auto kept = keep();
    recovery.refresh();
    recovery.delivered({});  // a fresh recording's text: nothing to delete
    EXPECT_TRUE(fs::exists(kept));
    recovery.delivered(kept);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(recovery.has_kept_clip());
}

TEST_F(DictationRecoveryTest, LastTranscriptIsTheLatestRemembered) {
    DictationRecovery recovery(nullptr);
    EXPECT_FALSE(recovery.last_transcript().has_value());
    recovery.remember({"first", true});
    recovery.remember({"my address", false});
    ASSERT_TRUE(recovery.last_transcript().has_value());
    EXPECT_EQ(recovery.last_transcript()->text, "my address");
    EXPECT_FALSE(recovery.last_transcript()->add_leading_space);
    EXPECT_FALSE(recovery.has_kept_clip());
    EXPECT_EQ(recovery.take_clip_to_retry(), std::nullopt);
}

}  // namespace
}  // namespace quillory::test
