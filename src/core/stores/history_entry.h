#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillory {

// One delivered result kept in the history: never audio, only what reached the user.
struct HistoryEntry {
    std::int64_t id = 0;  // given by the store
    std::chrono::system_clock::time_point time;
    std::string mode;  // history_mode::DICTATION, COMMAND or FRIENDLY
    std::string app;   // the application context label ("code", "email", "slack", "general")
    std::string text;

    bool operator==(const HistoryEntry&) const = default;
};

// The kinds of result the history keeps.
namespace history_mode {
inline constexpr const char* DICTATION = "dictation";
inline constexpr const char* COMMAND = "command";
inline constexpr const char* FRIENDLY = "friendly";
}  // namespace history_mode

// How much the history keeps: entries older than `max_age_days` or beyond the newest
// `max_entries` are removed.
struct HistoryLimits {
    int max_age_days = 30;
    std::size_t max_entries = 1000;
};

}  // namespace quillory
