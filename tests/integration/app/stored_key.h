#pragma once

#include <optional>
#include <string>

#include "core/app/config.h"

namespace quillory::test {

// The configuration the real binary computes from this process's environment (plus the
// variables a test sets for it): same folders, same names.
Config app_config_for_environment();

// The Groq key stored where the app reads it (the Secret Service item of its own store),
// for as long as this object lives: the rig's keyring is shared with the other suites.
class StoredKey {
public:
    explicit StoredKey(const std::string& key);
    ~StoredKey();
    StoredKey(const StoredKey&) = delete;
    StoredKey& operator=(const StoredKey&) = delete;
};

// No key stored from construction until destruction: a new user's keyring.
class NoStoredKey {
public:
    NoStoredKey();
    ~NoStoredKey();
    NoStoredKey(const NoStoredKey&) = delete;
    NoStoredKey& operator=(const NoStoredKey&) = delete;
};

// The Groq key the app would read from the keyring now.
std::optional<std::string> stored_groq_key();

}  // namespace quillory::test
