#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/platform/credential_store.h"

namespace quillory::test {

// An in-memory credential store. `refuse_reads` / `refuse_writes` make it behave like a
// keyring that is locked or unreachable: the operation fails and its error says why.
class FakeCredentialStore : public CredentialStore {
public:
    CredentialRead get(const std::string& account) override;
    CredentialOutcome set(const std::string& account, const std::string& secret) override;
    CredentialOutcome remove(const std::string& account) override;

    void refuse_reads(bool refuse);
    void refuse_writes(bool refuse);
    // Runs after every read has its answer and before it returns: what another thread
    // could do in that moment.
    void after_each_read(std::function<void()> hook);
    // The stored items, read without going through the refusal switches.
    std::map<std::string, std::string> items() const;
    int write_attempts() const;

    static constexpr const char* kRefusal = "the test store refuses this operation";

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _items;
    std::function<void()> _after_read;
    bool _refuse_reads = false;
    bool _refuse_writes = false;
    int _write_attempts = 0;
};

}  // namespace quillory::test
