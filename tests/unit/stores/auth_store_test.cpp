/*
 * Checks how API keys are kept in a credential store and how keys waiting in a credentials.json
 * move into it. The tests plant a key in the fake keyring or text in the file, call the AuthStore,
 * then compare the answer, the keyring's items and the file's exact bytes. A load does more than
 * read: it can move keys, drop legacy members and rewrite the file, so what is planted before the
 * first load decides the result. Other tests refuse keyring access, limit the file size or put a
 * FIFO or a folder in the file's place.
 */
#include "core/stores/auth_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "fakes/fake_credential_store.h"
#include "support/capture_stdout.h"
#include "support/fault_guards.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::capture_stdout;
using test::FakeCredentialStore;
using test::file_mode;
using test::read_file;
using testing::IsEmpty;
using testing::Pair;
using testing::StartsWith;
using testing::UnorderedElementsAre;

// Members are initialised in the order they are declared and the paths build on each other, so
// `dir` has to come first and `store` after `storage` and `keyring`. The fixture does not create
// the storage folder; ReadingWithNoFileCreatesNone relies on that.
class Auth : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path storage = dir / "Quillory";
    std::filesystem::path credentials_file = storage / "credentials.json";
    // Shared with the store, so a test can plant keys, switch refusals on and inspect items behind
    // the store's back.
    std::shared_ptr<FakeCredentialStore> keyring = std::make_shared<FakeCredentialStore>();
    AuthStore store{storage, keyring};
};

TEST_F(Auth, KeysRoundTripAndStayApart) {
    store.save_groq_key("gsk_one");
    store.save_google_key("AIza_two");
    EXPECT_EQ(store.load_groq_key(), "gsk_one");
    EXPECT_EQ(store.load_google_key(), "AIza_two");
    store.save_google_key("AIza_three");
    EXPECT_EQ(store.load_groq_key(), "gsk_one");
    EXPECT_EQ(store.load_google_key(), "AIza_three");
    EXPECT_FALSE(std::filesystem::exists(credentials_file));  // keys never touch the file
}

// A Google key alone does not count.
TEST_F(Auth, HasApiKeysNeedsANonEmptyGroqKey) {
    EXPECT_FALSE(store.has_api_keys());
    store.save_google_key("AIza");
    EXPECT_FALSE(store.has_api_keys());
    store.save_groq_key("");
    EXPECT_FALSE(store.has_api_keys());
    store.save_groq_key("gsk");
    EXPECT_TRUE(store.has_api_keys());
}

TEST_F(Auth, WaitingKeyMovesIntoTheStoreAndLegacyMembersGo) {
    test::write_file(credentials_file, R"({"groq_key": "gsk_file", "refresh_token": "r1"})");
    EXPECT_EQ(store.load_groq_key(), "gsk_file");
    // The whole map is compared, so a refresh token copied into the keyring along with the key
    // would fail here.
    EXPECT_THAT(keyring->items(), UnorderedElementsAre(Pair("groq_key", "gsk_file")));
    EXPECT_EQ(read_file(credentials_file), "{}");
    EXPECT_EQ(file_mode(credentials_file), 0600u);
}

TEST_F(Auth, StoredKeyWinsOverTheFilesKey) {
    keyring->set("groq_key", "gsk_store");
    test::write_file(credentials_file, R"({"groq_key": "gsk_file"})");
    EXPECT_EQ(store.load_groq_key(), "gsk_store");
    // The file's key is dropped although it was not used: once the keyring holds a key, the file's
    // copy is only a leftover.
    EXPECT_EQ(read_file(credentials_file), "{}");
}

TEST_F(Auth, EveryLegacyMemberIsDroppedAndOtherMembersSurviveInOrder) {
    test::write_file(credentials_file,
                     R"({"access_token": "a", "user": "J\u00f8rgen", "groq_api_key": "old",)"
                     R"( "google_key": "AIza", "refresh_token": "r", "anthropic_api_key": "k", "n": [1, 2]})");
    // "groq_api_key" is a legacy member and not a waiting key, so its value "old" is dropped
    // without being taken for the Groq key.
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
    EXPECT_EQ(read_file(credentials_file), R"({"user": "J\u00f8rgen", "n": [1, 2]})");
    EXPECT_EQ(store.load_google_key(), "AIza");
}

TEST_F(Auth, FileWithNothingToMoveIsNotRewritten) {
    const std::string original = R"({"user":"ada"})";  // not in our own spacing
    test::write_file(credentials_file, original);
    store.save_groq_key("gsk");
    EXPECT_EQ(store.load_groq_key(), "gsk");
    // A rewrite would have produced {"user": "ada"} with a space after the colon, so comparing
    // bytes catches even a rewrite that keeps the content.
    EXPECT_EQ(read_file(credentials_file), original);
}

TEST_F(Auth, ReadingWithNoFileCreatesNone) {
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(storage));
}

// Damaged files hold nothing to move; they stay exactly as they are, and the keys already
// in the store are still answered.
class DamagedCredentials : public Auth, public testing::WithParamInterface<std::string> {};

TEST_P(DamagedCredentials, NeverCostAStoredKeyAndAreLeftAlone) {
    keyring->set("groq_key", "gsk_store");
    test::write_file(credentials_file, GetParam());
    EXPECT_EQ(store.load_groq_key(), "gsk_store");
    EXPECT_TRUE(store.has_api_keys());
    EXPECT_EQ(read_file(credentials_file), GetParam());
}

// The first text breaks off inside the key's value, so a partial key must not be picked up. The
// last three are valid JSON but not objects: looking up a member in them has to be avoided, even
// where the array contains the member names as strings.
INSTANTIATE_TEST_SUITE_P(Files, DamagedCredentials,
                         testing::Values("{\"groq_key\": \"gsk_f", "", "\xff\xfe garbage",
                                         "[\"groq_key\", \"refresh_token\"]", "\"gsk_file\"", "null"));

// An old credentials file nested 200,000 arrays deep, next to a member the read drops:
// rewriting it would recurse once per level. It holds nothing usable and is left alone.
TEST_F(Auth, ACredentialsFileNestedTooDeeplyIsLeftAlone) {
    const std::size_t depth = 200'000;
    // The brackets balance, so this is valid JSON with a usable-looking key and a legacy member.
    // Depth is the one thing that keeps it from being migrated.
    const std::string nested = "{\"refresh_token\": \"r\", \"groq_key\": \"gsk_file\", \"deep\": " +
                               std::string(depth, '[') + std::string(depth, ']') + "}";
    test::write_file(credentials_file, nested);
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
    EXPECT_EQ(read_file(credentials_file), nested);
}

// Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
// load that opened the path like a regular file would hang the test instead of failing an
// expectation.
TEST_F(Auth, ACredentialsFileThatIsAFifoIsIgnored) {
    std::filesystem::create_directories(storage);
    ASSERT_EQ(::mkfifo(credentials_file.c_str(), 0600), 0);
    keyring->set("google_key", "AIza");
    EXPECT_EQ(store.load_google_key(), "AIza");
}

// On POSIX systems a folder can be opened for reading and fails only at the read, so a successful
// open does not prove there is content.
TEST_F(Auth, ACredentialsFileThatIsAFolderIsIgnored) {
    std::filesystem::create_directories(credentials_file);
    keyring->set("google_key", "AIza");
    EXPECT_EQ(store.load_google_key(), "AIza");
}

TEST_F(Auth, KeyTheStoreRefusesStaysInTheFileForTheNextRead) {
    test::write_file(credentials_file, R"({"groq_key": "gsk_file", "access_token": "t"})");
    keyring->refuse_writes(true);
    std::optional<std::string> key;
    const std::string output = capture_stdout([&] { key = store.load_groq_key(); });
    // The full text is compared, so the refusal has to be logged exactly once.
    EXPECT_EQ(output, std::string("[Auth] Failed to save credentials: ") + FakeCredentialStore::kRefusal + "\n");
    // A key that could not be moved is reported as absent, not answered from the file. Compare
    // FailedRewriteStillAnswersTheMovedKeyAndRetriesLater, where the keyring took the key and only
    // the file failed.
    EXPECT_EQ(key, std::nullopt);
    // The legacy member went; the key waits.
    EXPECT_EQ(read_file(credentials_file), R"({"groq_key": "gsk_file"})");

    keyring->refuse_writes(false);
    EXPECT_EQ(store.load_groq_key(), "gsk_file");
    EXPECT_EQ(read_file(credentials_file), "{}");
}

// A refused read does not tell whether the keyring holds a key. Treating it as "no key" would move
// gsk_older over gsk_newer, so the file must stay untouched until a read succeeds; the stale copy
// is dropped then.
TEST_F(Auth, RefusedReadGivesAbsentAndNeverOverwritesWithTheFilesKey) {
    keyring->set("groq_key", "gsk_newer");
    test::write_file(credentials_file, R"({"groq_key": "gsk_older"})");
    keyring->refuse_reads(true);
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
    EXPECT_FALSE(store.has_api_keys());
    EXPECT_THAT(keyring->items(), UnorderedElementsAre(Pair("groq_key", "gsk_newer")));
    EXPECT_EQ(read_file(credentials_file), R"({"groq_key": "gsk_older"})");

    keyring->refuse_reads(false);
    EXPECT_EQ(store.load_groq_key(), "gsk_newer");
    EXPECT_EQ(read_file(credentials_file), "{}");
}

// Another caller's successful operation, landing between a refused read and the moment its
// outcome is looked at, must not turn the refusal into "no key" (which would move the
// file's older key over the newer one the store holds).
TEST_F(Auth, ARefusalStaysARefusalWhateverOtherCallersDoMeanwhile) {
    keyring->set("groq_key", "gsk_newer");
    test::write_file(credentials_file, R"({"groq_key": "gsk_older"})");
    keyring->refuse_reads(true);
    // The raw pointer keeps the keyring from owning itself through its own hook. Joining the
    // thread inside the hook makes the other caller's write complete before the hook returns, so
    // the interleaving is the same on each run.
    keyring->after_each_read([k = keyring.get()] {
        std::thread([k] { k->set("google_key", "AIza_other"); }).join();
    });
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
    keyring->after_each_read({});
    // Just this key is looked at, because the hook's thread has added a google_key to the map as
    // well.
    EXPECT_EQ(keyring->items().at("groq_key"), "gsk_newer");
    EXPECT_EQ(read_file(credentials_file), R"({"groq_key": "gsk_older"})");
}

// `typed` goes into both save calls; `saved` is what the keyring must then hold.
struct KeyText {
    std::string typed;
    std::string saved;
};

class KeyTrimming : public Auth, public testing::WithParamInterface<KeyText> {};

// A pasted key with a line end would otherwise end up inside every request header.
TEST_P(KeyTrimming, SavedKeysLoseSurroundingWhiteSpace) {
    store.save_groq_key(GetParam().typed);
    store.save_google_key(GetParam().typed);
    // The keyring is checked directly because loading trims too: load_groq_key alone could not
    // show that the save had trimmed.
    EXPECT_EQ(keyring->items().at("groq_key"), GetParam().saved);
    EXPECT_EQ(keyring->items().at("google_key"), GetParam().saved);
    EXPECT_EQ(store.load_groq_key(), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Texts, KeyTrimming,
                         testing::Values(KeyText{"gsk_plain", "gsk_plain"}, KeyText{"gsk_pasted\n", "gsk_pasted"},
                                         KeyText{"  gsk_spaced\r\n", "gsk_spaced"}, KeyText{"\tgsk_tab ", "gsk_tab"},
                                         KeyText{" \n", ""}));

// Planting the key in the keyring bypasses the trimming done on saving, so this covers the load's
// own trimming.
TEST_F(Auth, AKeyStoredUntrimmedLoadsTrimmed) {
    keyring->set("groq_key", "gsk_old\r\n");
    EXPECT_EQ(store.load_groq_key(), "gsk_old");
}

// A number is neither converted to text nor thrown away, and it does not cause a rewrite.
TEST_F(Auth, AKeyThatIsNotTextStaysInTheFile) {
    test::write_file(credentials_file, R"({"groq_key": 12345})");
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
    EXPECT_THAT(keyring->items(), IsEmpty());
    EXPECT_EQ(read_file(credentials_file), R"({"groq_key": 12345})");
}

TEST_F(Auth, FailedRewriteStillAnswersTheMovedKeyAndRetriesLater) {
    // Without the key the file still needs 2012 bytes: 2000 of padding and 12 around it. That is
    // over the 1024 allowed below, so the rewrite fails while the keyring can still take the key.
    const std::string padding(2000, 'p');
    test::write_file(credentials_file, R"({"groq_key": "gsk_file", "note": ")" + padding + "\"}");
    std::optional<std::string> key;
    std::string output;
    {
        const test::FileSizeLimit full_disk(1024);
        output = capture_stdout([&] { key = store.load_groq_key(); });
    }
    EXPECT_THAT(output, StartsWith("[Auth] Failed to save credentials: "));
    EXPECT_EQ(key, "gsk_file");
    EXPECT_THAT(read_file(credentials_file), StartsWith(R"({"groq_key": "gsk_file")"));

    // The key now comes from the keyring; with the limit gone, this load finishes the rewrite that
    // failed before.
    EXPECT_EQ(store.load_groq_key(), "gsk_file");
    EXPECT_EQ(read_file(credentials_file), R"({"note": ")" + padding + "\"}");
}

TEST_F(Auth, ClearAllEmptiesStoreAndFile) {
    store.save_groq_key("gsk");
    store.save_google_key("AIza");
    test::write_file(credentials_file, R"({"user": "ada"})");
    // A umask of 0 takes no permission bits away, so the 0600 checked below has to come from the
    // store itself. The guard comes after write_file and thus covers clear_all alone.
    const test::UmaskGuard permissive(0);
    store.clear_all();
    EXPECT_THAT(keyring->items(), IsEmpty());
    // Unlike a load, clearing drops unrelated members such as "user" too.
    EXPECT_EQ(read_file(credentials_file), "{}");
    EXPECT_EQ(file_mode(credentials_file), 0600u);
    EXPECT_EQ(store.load_groq_key(), std::nullopt);
}

TEST_F(Auth, ClearAllWithNoFolderCreatesTheEmptyFile) {
    store.clear_all();
    EXPECT_EQ(read_file(credentials_file), "{}");
}

TEST_F(Auth, RefusedSaveAndClearAreLoggedAndTheCallerCarriesOn) {
    keyring->refuse_writes(true);
    bool saved = true;
    const std::string save_output = capture_stdout([&] { saved = store.save_groq_key("gsk"); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(save_output, std::string("[Auth] Failed to save credentials: ") + FakeCredentialStore::kRefusal + "\n");
    // With writes refused, the key must not have been kept anywhere else, such as in memory or in
    // the file.
    EXPECT_EQ(store.load_groq_key(), std::nullopt);

    const std::string clear_output = capture_stdout([&] { store.clear_all(); });
    EXPECT_THAT(clear_output, StartsWith("[Auth] Failed to save credentials: "));
    EXPECT_EQ(read_file(credentials_file), "{}");  // the file part still happened
}

TEST_F(Auth, UnwritableFileDuringClearIsLogged) {
    // A regular file at the folder's path makes it impossible to create the folder or anything
    // inside it. clear_all must log that and return, since an exception would fail the test.
    test::write_file(storage, "a file where the folder should be");
    const std::string output = capture_stdout([&] { store.clear_all(); });
    EXPECT_THAT(output, StartsWith("[Auth] Failed to save credentials: "));
}

}  // namespace
}  // namespace quillory
