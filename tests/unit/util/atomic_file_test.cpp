#include "core/util/atomic_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "support/fault_guards.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::file_mode;
using test::read_file;

class AtomicFile : public testing::Test {
protected:
    test::ScratchDir dir;
};

TEST_F(AtomicFile, CreatesMissingFoldersAndWritesExactBytes) {
    const auto file = dir / "a" / "b" / "prefs.json";
    write_file_atomically(file, "{\n  \"x\": 1\n}");
    EXPECT_EQ(read_file(file), "{\n  \"x\": 1\n}");
    EXPECT_EQ(file_mode(file), 0600u);
}

TEST_F(AtomicFile, TemporaryFileIsOwnerOnlyFromTheStartWhateverTheUmask) {
    // With umask 0 a plain open(…, 0666) would give a world-readable file; the temporary
    // file must already be 600 before the first byte arrives, beside the target.
    const test::UmaskGuard open_umask(0);
    const auto file = dir / "secrets.json";
    std::filesystem::path seen_temp;
    unsigned seen_mode = 0;
    std::uintmax_t seen_size = 1;
    write_file_atomically(file, "secret", [&](const std::filesystem::path& temp) {
        seen_temp = temp;
        seen_mode = file_mode(temp);
        seen_size = std::filesystem::file_size(temp);
    });
    EXPECT_EQ(seen_mode, 0600u);
    EXPECT_EQ(seen_size, 0u);
    EXPECT_EQ(seen_temp.parent_path(), dir.path());
    EXPECT_FALSE(std::filesystem::exists(seen_temp));
    EXPECT_EQ(file_mode(file), 0600u);
}

TEST_F(AtomicFile, ReplacingAWiderFileLeavesItOwnerOnly) {
    const auto file = dir / "old.json";
    test::write_file(file, "old");
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    write_file_atomically(file, "new");
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(file_mode(file), 0600u);
}

TEST_F(AtomicFile, InterruptedWriteLeavesTheOldFileAndNoTemporary) {
    const auto file = dir / "keep.json";
    test::write_file(file, "old content");
    EXPECT_THROW(write_file_atomically(file, "new content",
                                       [](const std::filesystem::path&) { throw std::runtime_error("crash"); }),
                 std::runtime_error);
    EXPECT_EQ(read_file(file), "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(AtomicFile, FullDiskFailsWithoutTouchingTheOldFile) {
    const auto file = dir / "keep.json";
    test::write_file(file, "old");
    {
        const test::FileSizeLimit full_disk(4);
        EXPECT_THROW(write_file_atomically(file, "much longer than four bytes"), std::system_error);
    }
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(AtomicFile, FolderInTheFilesPlaceIsReported) {
    const auto file = dir / "occupied";
    std::filesystem::create_directory(file);
    std::filesystem::create_directory(file / "inner");  // not empty, so rename cannot replace it
    try {
        write_file_atomically(file, "x");
        FAIL() << "expected a failure";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(AtomicFile, FileInTheFoldersPlaceIsReported) {
    test::write_file(dir / "not_a_folder", "x");
    EXPECT_THROW(write_file_atomically(dir / "not_a_folder" / "prefs.json", "{}"), std::exception);
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

// Readers racing a stream of rewrites must only ever see one whole version or the other.
TEST(AtomicFileConcurrency, ReadersNeverSeeAPartialFile) {
    const test::ScratchDir dir;
    const auto file = dir / "snippets.json";
    const std::string first(64 * 1024, 'a');
    const std::string second(48 * 1024, 'b');
    write_file_atomically(file, first);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) write_file_atomically(file, i % 2 ? first : second);
        done = true;
    });
    int reads = 0;
    int torn = 0;
    while (!done || reads == 0) {
        const std::string seen = read_file(file);
        if (seen != first && seen != second) ++torn;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace quillory
