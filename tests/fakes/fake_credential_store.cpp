#include "fakes/fake_credential_store.h"

namespace quillory::test {

std::optional<std::string> FakeCredentialStore::get(const std::string& account) {
    std::lock_guard lock(_mutex);
    if (_refuse_reads) {
        _last_error = kRefusal;
        return std::nullopt;
    }
    _last_error.clear();
    const auto found = _items.find(account);
    if (found == _items.end()) return std::nullopt;
    return found->second;
}

bool FakeCredentialStore::set(const std::string& account, const std::string& secret) {
    std::lock_guard lock(_mutex);
    ++_write_attempts;
    if (_refuse_writes) {
        _last_error = kRefusal;
        return false;
    }
    _last_error.clear();
    _items[account] = secret;
    return true;
}

bool FakeCredentialStore::remove(const std::string& account) {
    std::lock_guard lock(_mutex);
    ++_write_attempts;
    if (_refuse_writes) {
        _last_error = kRefusal;
        return false;
    }
    _last_error.clear();
    _items.erase(account);
    return true;
}

std::string FakeCredentialStore::last_error() const {
    std::lock_guard lock(_mutex);
    return _last_error;
}

void FakeCredentialStore::refuse_reads(bool refuse) {
    std::lock_guard lock(_mutex);
    _refuse_reads = refuse;
}

void FakeCredentialStore::refuse_writes(bool refuse) {
    std::lock_guard lock(_mutex);
    _refuse_writes = refuse;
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
