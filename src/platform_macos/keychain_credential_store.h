#pragma once

#include <string>

#include "core/platform/credential_store.h"

namespace quillory {

// Generic-password items of the user's login Keychain, all under one service name (the
// application identifier) with the key's name as account. Secrets never reach an error text.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(std::string service);

    CredentialRead get(const std::string& account) override;
    CredentialOutcome set(const std::string& account, const std::string& secret) override;
    CredentialOutcome remove(const std::string& account) override;

private:
    std::string _service;
};

}  // namespace quillory
