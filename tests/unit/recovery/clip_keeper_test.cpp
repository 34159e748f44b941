// The kept recordings on a real file system: permissions, names, the cap, and threads
// keeping at the same moment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/wav_encoder.h"
#include "core/recovery/clip_keeper.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;

// A distinct, real WAV file per number.
std::vector<std::uint8_t> wav_of(int number) {
    return _audio_to_wav(std::vector<float>(1600, static_cast<float>(number) / 100.0F));
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Restores the process's umask when the test ends.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : _previous(::umask(mask)) {}
    ~UmaskGuard() { ::umask(_previous); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t _previous;
};

class ClipKeeperTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path folder = scratch.path() / "state" / "kept-recordings";
    ClipKeeper keeper{folder};
};

TEST_F(ClipKeeperTest, KeptFileIsOwnerOnlyInAPrivateFolderAndHoldsTheBytes) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        UmaskGuard umask(mask);
        const auto wav = wav_of(static_cast<int>(mask));
        const fs::path file = keeper.keep(wav);
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(file_mode(file), 0600u) << "umask " << mask;
        EXPECT_EQ(file_mode(folder), 0700u) << "umask " << mask;
        EXPECT_EQ(read_file(file), as_text(wav));
        EXPECT_EQ(keeper.read(file), wav);
    }
}

TEST_F(ClipKeeperTest, KeepsTheFiveNewestNewestFirst) {
    for (int i = 1; i <= 7; ++i) keeper.keep(wav_of(i));
    const auto kept = keeper.kept();
    ASSERT_EQ(kept.size(), ClipKeeper::MAX_KEPT);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(keeper.read(kept[i]), wav_of(7 - static_cast<int>(i))) << kept[i];
    }
    // Nothing else is left in the folder: no older recordings, no temporary files.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, ClipKeeper::MAX_KEPT);
}

TEST_F(ClipKeeperTest, NumbersKeepGrowingAcrossDeletionsSoNewestStaysNewest) {
    const auto first = keeper.keep(wav_of(1));
    const auto second = keeper.keep(wav_of(2));
    keeper.remove(first);
    const auto third = keeper.keep(wav_of(3));
    EXPECT_EQ(keeper.kept(), (std::vector<fs::path>{third, second}));
    // Another keeper on the same folder (the next start of the app) sees the same.
    EXPECT_EQ(ClipKeeper(folder.string() + "/").kept(), (std::vector<fs::path>{third, second}));
}

TEST_F(ClipKeeperTest, NothingKeptYetIsAnEmptyListWithoutAFolder) {
    EXPECT_TRUE(keeper.kept().empty());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ClipKeeperTest, RemoveDeletesOnlyItsOwnFiles) {
    const auto file = keeper.keep(wav_of(1));
    fs::create_directories(scratch.path() / "elsewhere");
    const fs::path outside = scratch.path() / "elsewhere" / file.filename();
    write_file(outside, "user data");
    const fs::path stranger = folder / "notes.wav";
    write_file(stranger, "user data");

    keeper.remove(outside);
    keeper.remove(stranger);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(stranger));
    EXPECT_EQ(keeper.kept(), std::vector<fs::path>{file});  // strangers are not listed either

    keeper.remove(file);
    keeper.remove(file);  // already gone: fine
    EXPECT_TRUE(keeper.kept().empty());
}

TEST_F(ClipKeeperTest, ReadRefusesWhatIsNotAKeptWav) {
    const auto file = keeper.keep(wav_of(1));
    write_file(file, "RIFF but nothing more");
    EXPECT_THROW(keeper.read(file), std::runtime_error);
    keeper.remove(file);
    EXPECT_THROW(keeper.read(file), std::runtime_error);

    // A link planted under a kept name is not followed.
    const fs::path target = scratch.path() / "secret.wav";
    write_file(target, as_text(wav_of(2)));
    fs::create_symlink(target, folder / "dictation-000009.wav");
    EXPECT_TRUE(keeper.kept().empty());
    EXPECT_THROW(keeper.read(folder / "dictation-000009.wav"), std::runtime_error);
}

// Whatever else sits in the folder, a recording is kept under a free name of the kept form
// and listed, and the stranger is left as it is.
TEST_F(ClipKeeperTest, StrangeEntriesNeverStopARecordingFromBeingKept) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& at)> make;
    };
    const auto plain = [](const fs::path& at) { write_file(at, "user data"); };
    const Case cases[] = {
        {"dictation-000002.wav", [&](const fs::path& at) { fs::create_symlink(scratch.path() / "nowhere", at); }},
        {"dictation-000002.wav", [](const fs::path& at) { fs::create_directories(at); }},
        {"Dictation-000002.WAV", plain},  // the same name to a case-insensitive file system
        {"dictation-999999.wav", plain},  // the highest number a name holds
        {"dictation-999999999999999999.wav", plain},
        {"dictation-0000002.wav", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        const fs::path first = keeper.keep(wav_of(1));
        const fs::path stranger = folder / c.name;
        c.make(stranger);

        const fs::path second = keeper.keep(wav_of(2));
        const fs::path third = keeper.keep(wav_of(3));
        EXPECT_EQ(second.filename().string().size(), first.filename().string().size());
        EXPECT_EQ(third.filename().string().size(), first.filename().string().size());
        const auto kept = keeper.kept();
        for (const fs::path& file : {first, second, third}) {
            EXPECT_NE(std::find(kept.begin(), kept.end(), file), kept.end()) << file;
        }
        EXPECT_EQ(keeper.read(third), wav_of(3));
        EXPECT_TRUE(fs::exists(fs::symlink_status(stranger)));
    }
}

TEST_F(ClipKeeperTest, AFileInTheWayOfTheFolderIsAFailureNotACrash) {
    fs::create_directories(folder.parent_path());
    write_file(folder, "not a folder");
    EXPECT_ANY_THROW(keeper.keep(wav_of(1)));
}

TEST_F(ClipKeeperTest, ThreadsKeepingAtOnceGetFilesOfTheirOwn) {
    constexpr int THREADS = 4;
    std::vector<std::thread> threads;
    std::vector<fs::path> files(THREADS);
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] { files[static_cast<std::size_t>(i)] = keeper.keep(wav_of(i + 1)); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<fs::path>(files.begin(), files.end()).size(), static_cast<std::size_t>(THREADS));
    for (int i = 0; i < THREADS; ++i) EXPECT_EQ(keeper.read(files[static_cast<std::size_t>(i)]), wav_of(i + 1));
}

}  // namespace
}  // namespace quillory::test
