#include "fakes/fake_credential_store.h"

#include <utility>

namespace quillory::test {

CredentialRead FakeCredentialStore::get(const std::string& account) {
    CredentialRead read;
    std::function<void()> hook;
    {
        std::lock_guard lock(_mutex);
        hook = _after_read;
        if (_refuse_reads) {
            read.error = kRefusal;
        } else if (const auto found = _items.find(account); found != _items.end()) {
            read.secret = found->second;
        }
    }
    if (hook) hook();
    return read;
}

CredentialOutcome FakeCredentialStore::set(const std::string& account, const std::string& secret) {
    std::lock_guard lock(_mutex);
    ++_write_attempts;
    if (_refuse_writes) return {kRefusal};
    _items[account] = secret;
    return {};
}

CredentialOutcome FakeCredentialStore::remove(const std::string& account) {
    std::lock_guard lock(_mutex);
    ++_write_attempts;
    if (_refuse_writes) return {kRefusal};
    _items.erase(account);
    return {};
}

void FakeCredentialStore::refuse_reads(bool refuse) {
    std::lock_guard lock(_mutex);
    _refuse_reads = refuse;
}

void FakeCredentialStore::refuse_writes(bool refuse) {
    std::lock_guard lock(_mutex);
    _refuse_writes = refuse;
}

void FakeCredentialStore::after_each_read(std::function<void()> hook) {
    std::lock_guard lock(_mutex);
    _after_read = std::move(hook);
}

std::map<std::string, std::string> FakeCredentialStore::items() const {
    std::lock_guard lock(_mutex);
    return _items;
}

int FakeCredentialStore::write_attempts() const {
    std::lock_guard lock(_mutex);
    return _write_attempts;
}

}  // namespace quillory::test
