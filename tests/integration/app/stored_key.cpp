#include "stored_key.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/stores/auth_store.h"
#include "platform_linux/common/secret_service_store.h"
#include "support/program_run.h"

namespace quillory::test {
namespace {

const std::filesystem::path QUILLORY = quillory_binary();

// The key lives in the keyring only, so the storage folder the store is given does not
// matter beyond holding its (emptied) legacy file.
AuthStore key_store() {
    const Config cfg = app_config_for_environment();
    return AuthStore(cfg.STORAGE_DIR, std::make_shared<SecretServiceStore>(cfg.APP_ID));
}

}  // namespace

Config app_config_for_environment() {
    return Config::from_environment(
        [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        QUILLORY);
}

StoredKey::StoredKey(const std::string& key) { key_store().save_groq_key(key); }

StoredKey::~StoredKey() { key_store().clear_all(); }

NoStoredKey::NoStoredKey() { key_store().clear_all(); }

NoStoredKey::~NoStoredKey() { key_store().clear_all(); }

std::optional<std::string> stored_groq_key() { return key_store().load_groq_key(); }

}  // namespace quillory::test
