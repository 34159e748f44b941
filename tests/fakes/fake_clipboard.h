#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/clipboard.h"
#include "core/platform/clock.h"

namespace quillory::test {

// An in-memory clipboard of several formats with a change counter, recording every write
// with the (virtual) time it happened. Plain text lives under "text/plain".
class FakeClipboard final : public Clipboard {
public:
    static constexpr const char* TEXT = "text/plain";
    static constexpr const char* TRANSIENT_MARKER = "x-kde-passwordManagerHint";

    struct Write {
        std::string kind;  // "text", "transient", "restore" or "other"
        std::map<std::string, std::string> formats;
        Clock::time_point at;
    };

    explicit FakeClipboard(std::shared_ptr<Clock> clock) : _clock(std::move(clock)) {}

    std::string get_text() override;
    void set_text(const std::string& text) override;
    void set_transient_text(const std::string& text) override;
    ClipboardSnapshot snapshot() override;
    void restore(const ClipboardSnapshot& snapshot) override;
    std::uint64_t change_count() override { return _changes; }
    bool transient_text_taken() override;

    // Another client (or the target application) replacing the whole content.
    void write_as_other_client(std::map<std::string, std::string> formats);

    const std::map<std::string, std::string>& formats() const { return _formats; }
    const std::vector<Write>& writes() const { return _writes; }

    // When set, the application reads our transient text only from this (virtual) time on;
    // by default it counts as read at once, as on platforms that cannot tell.
    std::optional<Clock::time_point> transient_taken_at;

    // Failure injection: each makes the matching operation throw std::runtime_error.
    bool fail_reads = false;
    bool fail_writes = false;
    bool fail_restore = false;
    // Formats a snapshot cannot read (an owner that does not answer for them): the snapshot
    // leaves them out and says it is incomplete.
    std::set<std::string> unreadable_formats;

private:
    void _write(std::string kind, std::map<std::string, std::string> formats);

    std::shared_ptr<Clock> _clock;
    std::map<std::string, std::string> _formats;
    std::uint64_t _changes = 0;
    std::vector<Write> _writes;
};

}  // namespace quillory::test
