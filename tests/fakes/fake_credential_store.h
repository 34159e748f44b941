#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/platform/credential_store.h"

namespace quillory::test {

// An in-memory credential store. `refuse_reads` / `refuse_writes` make it behave like a
// keyring that is locked or unreachable: the operation fails and `last_error` says why.
class FakeCredentialStore : public CredentialStore {
public:
    std::optional<std::string> get(const std::string& account) override;
    bool set(const std::string& account, const std::string& secret) override;
    bool remove(const std::string& account) override;
    std::string last_error() const override;

    void refuse_reads(bool refuse);
    void refuse_writes(bool refuse);
    // The stored items, read without going through the refusal switches.
    std::map<std::string, std::string> items() const;
    int write_attempts() const;

    static constexpr const char* kRefusal = "the test store refuses this operation";

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _items;
    std::string _last_error;
    bool _refuse_reads = false;
    bool _refuse_writes = false;
    int _write_attempts = 0;
};

}  // namespace quillory::test
