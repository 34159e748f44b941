#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/platform/credential_store.h"

namespace quillory {

// Generic-password items of the user's login Keychain, all under one service name (the
// application identifier) with the key's name as account. Secrets never reach an error text.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(std::string service);

    std::optional<std::string> get(const std::string& account) override;
    bool set(const std::string& account, const std::string& secret) override;
    bool remove(const std::string& account) override;
    std::string last_error() const override;

private:
    void _set_error(std::string error);

    std::string _service;
    mutable std::mutex _error_mutex;
    std::string _last_error;
};

}  // namespace quillory
