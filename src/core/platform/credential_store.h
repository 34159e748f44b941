#pragma once

#include <optional>
#include <string>

namespace quillory {

// How one operation on the credential store went: `error` is empty on success and
// otherwise says why the store refused. It travels with the result, so a caller never
// reads the outcome of somebody else's call.
struct CredentialOutcome {
    std::string error;
    bool ok() const { return error.empty(); }
};

// A read: the secret when the store holds one. Absent with an empty `error` means there is
// no such item; absent with an `error` means the store would not answer.
struct CredentialRead {
    std::optional<std::string> secret;
    std::string error;
    bool refused() const { return !error.empty(); }
};

// The platform's secret store (Keychain on macOS, Secret Service on Linux). Every item
// lives under one service name (the app identifier) with the key's name as account.
// Implementations never throw and never put a secret in an error text. Removing an item
// that does not exist succeeds.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual CredentialRead get(const std::string& account) = 0;
    virtual CredentialOutcome set(const std::string& account, const std::string& secret) = 0;
    virtual CredentialOutcome remove(const std::string& account) = 0;
};

}  // namespace quillory
