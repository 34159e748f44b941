// An older version's credentials file as a user's disk may hold it: reading the keys moves
// what it can into the secret store and rewrites the file.
#include <map>
#include <memory>

#include "core/platform/credential_store.h"
#include "core/stores/auth_store.h"
#include "fuzz_support.h"

namespace {

class MemoryCredentialStore final : public quillory::CredentialStore {
public:
    quillory::CredentialRead get(const std::string& account) override {
        const auto found = _items.find(account);
        if (found == _items.end()) return {};
        return {found->second, ""};
    }
    quillory::CredentialOutcome set(const std::string& account, const std::string& secret) override {
        _items[account] = secret;
        return {};
    }
    quillory::CredentialOutcome remove(const std::string& account) override {
        _items.erase(account);
        return {};
    }

private:
    std::map<std::string, std::string> _items;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillory;
    const auto folder = fuzz::scratch_folder() / "credentials";
    fuzz::write_bytes(folder / "credentials.json", fuzz::as_text(data, size));
    AuthStore store(folder, std::make_shared<MemoryCredentialStore>());
    static_cast<void>(store.load_groq_key());
    static_cast<void>(store.load_google_key());
    static_cast<void>(store.has_api_keys());
    return 0;
}
