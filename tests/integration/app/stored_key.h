#pragma once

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

}  // namespace quillory::test
