// Runs against the user's default keychain; the workflow makes that a temporary keychain.
#include "platform_macos/keychain_credential_store.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

class KeychainRoundTrip : public ::testing::Test {
protected:
    // Runs even when an ASSERT left the test early, so the items do not pile up. Removing an
    // absent name succeeds, so both names can be removed after either test.
    void TearDown() override {
        store.remove("groq_key");
        store.remove("google_key");
    }

    // The process id keeps test runs side by side from touching each other's items.
    KeychainCredentialStore store{"app.quillory.tests." + std::to_string(getpid())};
};

TEST_F(KeychainRoundTrip, SetReadReplaceAndRemove) {
    const CredentialRead missing = store.get("groq_key");
    // An absent item reads as no secret and no refusal; callers can tell the two apart.
    EXPECT_FALSE(missing.secret);
    EXPECT_FALSE(missing.refused()) << missing.error;

    ASSERT_TRUE(store.set("groq_key", "gsk_first").ok());
    // The explicit length keeps the zero byte, at which a plain literal would be cut: 5 ASCII
    // bytes, 2 for the accented letter, 1 zero and 4 more make 12.
    ASSERT_TRUE(store.set("google_key", std::string("AIza \xc3\xa9\0tail", 12)).ok());
    EXPECT_EQ(store.get("groq_key").secret, "gsk_first");
    EXPECT_EQ(store.get("google_key").secret, std::string("AIza \xc3\xa9\0tail", 12));

    ASSERT_TRUE(store.set("groq_key", "gsk_second").ok());
    EXPECT_EQ(store.get("groq_key").secret, "gsk_second");

    EXPECT_TRUE(store.remove("groq_key").ok());
    EXPECT_FALSE(store.get("groq_key").secret);
    EXPECT_EQ(store.get("google_key").secret, std::string("AIza \xc3\xa9\0tail", 12));
    EXPECT_TRUE(store.remove("groq_key").ok()) << "removing what is gone succeeds";
}

TEST_F(KeychainRoundTrip, AnotherServiceSeesNothing) {
    ASSERT_TRUE(store.set("groq_key", "gsk_mine").ok());
    // Same key name under a different service: the lookup must depend on both.
    KeychainCredentialStore other("app.quillory.tests.other." + std::to_string(getpid()));
    EXPECT_FALSE(other.get("groq_key").secret);
}

}  // namespace
}  // namespace quillory
