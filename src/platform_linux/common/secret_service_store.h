#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/credential_store.h"

namespace quillory {

// The desktop's Secret Service (gnome-keyring, KWallet) through libsecret. Every item carries
// the attributes "service" (the application identifier) and "account" (the key's name) and
// goes to the default collection. Each call gives up after `timeout`, so a keyring that
// waits for an unlock prompt nobody answers cannot freeze the caller. Secrets never reach
// a log or an error text.
class SecretServiceStore : public CredentialStore {
public:
    explicit SecretServiceStore(std::string service,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    CredentialRead get(const std::string& account) override;
    CredentialOutcome set(const std::string& account, const std::string& secret) override;
    CredentialOutcome remove(const std::string& account) override;

private:
    struct Schema;  // libsecret's schema, kept out of this header

    std::string _service;
    std::chrono::milliseconds _timeout;
    std::unique_ptr<Schema> _schema;
};

}  // namespace quillory
