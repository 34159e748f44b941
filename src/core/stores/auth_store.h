#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/credential_store.h"

namespace quillory {

// The user's API keys: items `groq_key` and `google_key` of the platform's credential store,
// with keys still waiting in the legacy `credentials.json` moved there on every read.
// Never throws towards its caller; failures print "[Auth] ..." lines.
class AuthStore {
public:
    AuthStore(std::filesystem::path storage_dir, std::shared_ptr<CredentialStore> credentials);

    // True when the credential store took the key; a refusal is logged and answered false.
    bool save_groq_key(const std::string& key);
    std::optional<std::string> load_groq_key();
    bool save_google_key(const std::string& key);
    std::optional<std::string> load_google_key();
    bool has_api_keys();
    void clear_all();

    std::filesystem::path credentials_file() const;

private:
    // Moves keys waiting in credentials.json into the credential store and drops the
    // members that file should no longer hold.
    void _migrate_credentials_file();
    bool _save_key(const std::string& account, const std::string& key);
    std::optional<std::string> _load_key(const std::string& account);
    void _log_failure(const std::string& description);

    std::filesystem::path _storage_dir;
    std::shared_ptr<CredentialStore> _credentials;
};

}  // namespace quillory
