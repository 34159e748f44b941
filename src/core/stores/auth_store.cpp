#include "core/stores/auth_store.h"

#include <array>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/util/atomic_file.h"
#include "core/util/json_file.h"
#include "core/util/json_text.h"
#include "core/util/log_line.h"
#include "core/util/text.h"

namespace quillory {
namespace {

using nlohmann::ordered_json;

constexpr const char* kGroqAccount = "groq_key";
constexpr const char* kGoogleAccount = "google_key";
constexpr std::array<const char*, 2> kKeyAccounts = {kGroqAccount, kGoogleAccount};
// Members of older versions' credentials file that nothing reads any more.
constexpr std::array<const char*, 4> kLegacyMembers = {"access_token", "groq_api_key",
                                                        "refresh_token", "anthropic_api_key"};

}  // namespace

AuthStore::AuthStore(std::filesystem::path storage_dir, std::shared_ptr<CredentialStore> credentials)
    : _storage_dir(std::move(storage_dir)), _credentials(std::move(credentials)) {}

std::filesystem::path AuthStore::credentials_file() const { return _storage_dir / "credentials.json"; }

void AuthStore::_log_failure(const std::string& description) {
    log_line("[Auth] Failed to save credentials: " + description);
}

void AuthStore::_migrate_credentials_file() {
    // A missing, unreadable or non-object file holds nothing to move and is left alone.
    auto parsed = read_json_file(credentials_file());
    if (!parsed || !parsed->is_object()) return;
    ordered_json& file = *parsed;

    bool changed = false;
    for (const char* member : kLegacyMembers) {
        changed = file.erase(member) > 0 || changed;
    }
    for (const char* account : kKeyAccounts) {
        const auto found = file.find(account);
        if (found == file.end()) continue;
        const CredentialRead stored = _credentials->get(account);
        if (stored.refused()) {
            // The store would not say whether it holds this key; moving the file's value now
            // could replace a newer key, so the member waits for a later read.
            continue;
        }
        if (!stored.secret) {
            if (!found->is_string()) continue;  // not a key; left as the file has it
            const CredentialOutcome moved = _credentials->set(account, text::trim(found->get<std::string>()));
            if (!moved.ok()) {
                _log_failure(moved.error);
                continue;  // stays in the file and is tried again at the next read
            }
        }
        file.erase(account);
        changed = true;
    }
    if (!changed) return;
    try {
        write_file_atomically(credentials_file(), json_text::one_line(file));
    } catch (const std::exception& e) {
        _log_failure(e.what());
    }
}

bool AuthStore::_save_key(const std::string& account, const std::string& key) {
    try {
        // Pasted keys often carry a line end or spaces, which would break every request header.
        const CredentialOutcome saved = _credentials->set(account, text::trim(key));
        if (saved.ok()) return true;
        _log_failure(saved.error);
    } catch (const std::exception& e) {
        _log_failure(e.what());
    }
    return false;
}

std::optional<std::string> AuthStore::_load_key(const std::string& account) {
    try {
        _migrate_credentials_file();
        auto secret = _credentials->get(account).secret;
        if (secret) secret = text::trim(*secret);  // keys saved before they were trimmed
        return secret;
    } catch (const std::exception&) {
        return std::nullopt;  // a store that fails reads as holding no key
    }
}

bool AuthStore::save_groq_key(const std::string& key) { return _save_key(kGroqAccount, key); }

std::optional<std::string> AuthStore::load_groq_key() { return _load_key(kGroqAccount); }

bool AuthStore::save_google_key(const std::string& key) { return _save_key(kGoogleAccount, key); }

std::optional<std::string> AuthStore::load_google_key() { return _load_key(kGoogleAccount); }

bool AuthStore::has_api_keys() {
    const auto key = load_groq_key();
    return key && !key->empty();
}

void AuthStore::clear_all() {
    try {
        for (const char* account : kKeyAccounts) {
            const CredentialOutcome removed = _credentials->remove(account);
            if (!removed.ok()) _log_failure(removed.error);
        }
    } catch (const std::exception& e) {
        _log_failure(e.what());
    }
    try {
        write_file_atomically(credentials_file(), json_text::one_line(ordered_json::object()));
    } catch (const std::exception& e) {
        _log_failure(e.what());
    }
}

}  // namespace quillory
