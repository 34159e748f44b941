#pragma once

#include <optional>
#include <string>

namespace quillory {

// The platform's secret store (Keychain on macOS, Secret Service on Linux). Every item
// lives under one service name (the app identifier) with the key's name as account.
// Implementations never throw: a refused operation returns false / nullopt and `last_error`
// describes why. A `get` that finds no item returns nullopt and leaves `last_error` empty,
// so callers can tell "no such key" from "the store would not answer". Removing an item that
// does not exist succeeds.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> get(const std::string& account) = 0;
    virtual bool set(const std::string& account, const std::string& secret) = 0;
    virtual bool remove(const std::string& account) = 0;
    virtual std::string last_error() const = 0;
};

}  // namespace quillory
