/*
 * Exercises SecretServiceStore against a real keyring, first directly and then as the place where
 * AuthStore keeps its keys. The fixture gives each test a store under a random service name and
 * removes the two key names again afterwards. The AuthStore tests share that same store object, so
 * they can look behind AuthStore's back at what really reached the keyring. The last test stands
 * outside the fixture and needs no keyring, since it points the session bus at a path where
 * nothing listens.
 */
#include "platform_linux/common/secret_service_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/stores/auth_store.h"
#include "core/util/uuid.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::read_file;

// Each test uses its own service name, so items never leak between tests or runs.
class SecretService : public testing::Test {
protected:
    void SetUp() override { QUILLORY_REQUIRE_RIG("keyring"); }
    void TearDown() override {
        // Results are ignored: a test may have removed a key already or never written it. TearDown
        // also runs after a failed ASSERT, so an aborted test still cleans up.
        store->remove("groq_key");
        store->remove("google_key");
    }

    std::string service = "test.quillory." + random_uuid_v4();
    // Must stay declared below `service`: members are initialised in declaration order, and this
    // one reads that string.
    std::shared_ptr<SecretServiceStore> store = std::make_shared<SecretServiceStore>(service);
};

TEST_F(SecretService, KeysRoundTripThroughTheRealService) {
    const CredentialRead absent = store->get("groq_key");
    EXPECT_EQ(absent.secret, std::nullopt);
    EXPECT_EQ(absent.error, "");  // absent, not refused

    // Turns an outcome into text, so a failed assertion prints the store's error instead of just
    // "false".
    const auto ok = [](const CredentialOutcome& outcome) { return outcome.ok() ? "" : outcome.error; };
    ASSERT_EQ(ok(store->set("groq_key", "gsk_first")), "");
    EXPECT_EQ(store->get("groq_key").secret, "gsk_first");
    // A second set under the same name must replace the first value. The two characters take two
    // and four bytes in UTF-8, so a store that mangles non-ASCII text fails here.
    ASSERT_EQ(ok(store->set("groq_key", "gsk_second \u00e9\U0001F511")), "");
    EXPECT_EQ(store->get("groq_key").secret, "gsk_second \u00e9\U0001F511");

    ASSERT_EQ(ok(store->set("google_key", "AIza")), "");
    EXPECT_EQ(store->get("groq_key").secret, "gsk_second \u00e9\U0001F511");

    EXPECT_EQ(ok(store->remove("groq_key")), "");
    EXPECT_EQ(store->get("groq_key").secret, std::nullopt);
    EXPECT_EQ(store->get("google_key").secret, "AIza");
    EXPECT_TRUE(store->remove("groq_key").ok()) << "removing a missing item succeeds";
}

TEST_F(SecretService, ServiceNamesKeepItemsApart) {
    SecretServiceStore other("test.quillory.other." + random_uuid_v4());
    ASSERT_TRUE(store->set("groq_key", "mine").ok());
    EXPECT_EQ(other.get("groq_key").secret, std::nullopt);
    ASSERT_TRUE(other.set("groq_key", "theirs").ok());
    EXPECT_EQ(store->get("groq_key").secret, "mine");
    // TearDown only knows the fixture's store, so this item has to be removed here.
    other.remove("groq_key");
}

TEST_F(SecretService, AuthStoreMigratesIntoTheRealService) {
    const test::ScratchDir dir;
    test::write_file(dir / "credentials.json", R"({"groq_key": "gsk_file", "refresh_token": "r"})");
    AuthStore auth(dir.path(), store);
    EXPECT_EQ(auth.load_groq_key(), "gsk_file");
    EXPECT_EQ(store->get("groq_key").secret, "gsk_file");
    // Loading one key empties the whole file: the refresh token goes too, not just the key that
    // moved.
    EXPECT_EQ(read_file(dir / "credentials.json"), "{}");

    auth.clear_all();
    EXPECT_EQ(store->get("groq_key").secret, std::nullopt);
}

TEST_F(SecretService, DamagedCredentialsFileNeverLosesAStoredKey) {
    const test::ScratchDir dir;
    AuthStore auth(dir.path(), store);
    auth.save_groq_key("gsk_kept");
    auth.save_google_key("AIza_kept");

    // In order: JSON cut off in mid-string, bytes that are not UTF-8, valid JSON that is not an
    // object, and a sound file with a different key, where the keyring's value must win.
    for (const std::string& damage : {std::string("{\"groq_key\": \"gsk_trunc"), std::string("\xff\xfe"),
                                     std::string("[\"groq_key\"]"), std::string("{\"groq_key\": \"gsk_other\"}")}) {
        test::write_file(dir / "credentials.json", damage);
        EXPECT_EQ(auth.load_groq_key(), "gsk_kept") << damage;
        EXPECT_EQ(auth.load_google_key(), "AIza_kept") << damage;
        EXPECT_TRUE(auth.has_api_keys()) << damage;
    }
}

// Without a reachable Secret Service every operation fails with a description instead of
// throwing or hanging. Runs in a fresh child process: the session bus connection is per process.
TEST(SecretServiceUnavailable, RefusesWithADescription) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-executes: no GLib threads lost by fork
    // Expectations that fail in the child would not reach the parent, so three checks are folded
    // into the exit code: 0 only if the read and the write were both refused and the write's error
    // does not quote the secret.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillory-test-bus", 1);
            SecretServiceStore unreachable("test.quillory.unreachable", std::chrono::seconds(10));
            const CredentialRead read = unreachable.get("groq_key");
            const bool read_refused = !read.secret && read.refused();
            const CredentialOutcome written = unreachable.set("groq_key", "gsk_SECRET_MARKER");
            const bool write_refused = !written.ok();
            const bool secret_hidden = written.error.find("SECRET_MARKER") == std::string::npos;
            std::exit(read_refused && write_refused && secret_hidden ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillory
