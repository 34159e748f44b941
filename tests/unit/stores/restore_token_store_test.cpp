/*
 * Checks a store that keeps a single token in a file of its own, where load gives the token or
 * nullopt and save replaces whatever regular file was there. Contents that cannot be a token are
 * ignored with a printed reason, and the next save makes the store usable again. The tests share
 * no fixture: each builds its own scratch folder and store.
 */
#include "core/stores/restore_token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/capture_stdout.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

TEST(RestoreTokenStore, KeepsTheTokenForItsOwnerAndReplacesIt) {
    test::ScratchDir dir;
    // The "state" folder does not exist yet, so the first save has to create it.
    const RestoreTokenStore store(dir.path() / "state" / "remote-desktop-token");
    EXPECT_EQ(store.load(), std::nullopt) << "no file yet";
    store.save("2b3c0a1e-7f40-4f3a-9c1e-5d8e2f6a7b90");
    EXPECT_EQ(store.load(), "2b3c0a1e-7f40-4f3a-9c1e-5d8e2f6a7b90");
    struct stat info {};
    ASSERT_EQ(::stat(store.file().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    store.save("next-token");
    EXPECT_EQ(store.load(), "next-token");
}

struct DamagedCase {
    const char* name;
    std::string content;
};

class DamagedTokenFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedTokenFile, IsIgnoredWithALogLineAndReplacedByTheNextToken) {
    test::ScratchDir dir;
    const RestoreTokenStore store(dir.path() / "remote-desktop-token");
    std::ofstream(store.file(), std::ios::binary) << GetParam().content;
    // Starts with a value so that the nullopt checked below can only have come from load.
    std::optional<std::string> loaded = "unset";
    const std::string log = test::capture_stdout([&] { loaded = store.load(); });
    EXPECT_EQ(loaded, std::nullopt);
    // Matching the whole output, newline included, also rules out a second line.
    EXPECT_EQ(log, "[Keystrokes] Ignoring the stored remote-control token in " + store.file().string() +
                       " (not a token); the desktop will ask again\n");
    store.save("fresh");
    EXPECT_EQ(store.load(), "fresh");
}

// The explicit length 4 keeps the bytes after the embedded NUL, where a plain literal would end.
// TooLong is one byte over the limit and is still reported as "not a token".
INSTANTIATE_TEST_SUITE_P(Contents, DamagedTokenFile,
                         ::testing::Values(DamagedCase{"Empty", ""}, DamagedCase{"Binary", std::string("\x89\0\xff\x01", 4)},
                                           DamagedCase{"TwoLines", "one\ntwo\n"}, DamagedCase{"Spaces", "a token\n"},
                                           DamagedCase{"TooLong", std::string(MAX_RESTORE_TOKEN_BYTES + 1, 'a')}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RestoreTokenStore, AFolderOrAHugeFileInItsPlaceIsIgnored) {
    test::ScratchDir dir;
    const RestoreTokenStore folder(dir.path() / "token-folder");
    fs::create_directories(folder.file());
    EXPECT_NE(test::capture_stdout([&] { EXPECT_EQ(folder.load(), std::nullopt); }).find("(not a regular file)"),
              std::string::npos);
    const RestoreTokenStore huge(dir.path() / "huge");
    // 1 << 20 is 1,048,576 bytes. A file this big gets a different reason from a token that is
    // slightly too long.
    std::ofstream(huge.file()) << std::string(1 << 20, 'a');
    EXPECT_NE(test::capture_stdout([&] { EXPECT_EQ(huge.load(), std::nullopt); }).find("(too large)"), std::string::npos);
}

}  // namespace
}  // namespace quillory
