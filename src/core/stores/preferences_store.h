#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "core/audio/microphone_mode.h"

#include <nlohmann/json.hpp>

#include "core/stores/history_entry.h"

namespace quillory {

// `preferences.json` in the storage folder. Every getter reads the file; every setter reads,
// changes one member and writes the whole file back (permission 600). Never throws.
// A getter whose member holds another type than expected gives that member's default.
class PreferencesStore {
public:
    explicit PreferencesStore(std::filesystem::path storage_dir);

    bool is_first_launch() const;
    void mark_onboarded();
    std::string get_hotkey() const;
    void set_hotkey(const std::string& hotkey);
    bool get_watermark_enabled() const;
    void set_watermark_enabled(bool enabled);
    bool get_tts_enabled() const;
    void set_tts_enabled(bool enabled);
    std::string get_style_rules() const;
    void set_style_rules(const std::string& rules);

    // `microphone_mode`; a missing member gives the default, an unknown one the default and a
    // log line.
    MicrophoneMode get_microphone_mode() const;
    void set_microphone_mode(MicrophoneMode mode);
    // `microphone_idle_release_s`: seconds, a number above zero (fractions allowed); anything
    // else gives the default of 300 s, with a log line when a value was there.
    std::chrono::milliseconds get_microphone_idle_release() const;
    // "Keep History" (off unless stored on) and how much the history keeps: whole numbers
    // above zero in `history_max_age_days` and `history_max_entries`, else 30 and 1000.
    bool get_history_enabled() const;
    void set_history_enabled(bool enabled);
    // Whether the hotkey is also read from the keyboard devices (Linux, opt-in; off by default).
    bool get_keyboard_device_reader() const;
    void set_keyboard_device_reader(bool enabled);
    HistoryLimits get_history_limits() const;

    // Optional overrides of the cloud model names (absent: the built-in defaults).
    std::string get_model_override(const std::string& member) const;

    std::filesystem::path file() const;

    static constexpr std::size_t _STYLE_RULES_MAX = 500;

private:
    // The stored object; an empty object for a missing or damaged file or another JSON shape.
    nlohmann::ordered_json _load() const;
    void _store(const std::string& member, nlohmann::ordered_json value);
    bool _get_bool(const std::string& member) const;
    std::string _get_string(const std::string& member, const std::string& fallback) const;
    long long _get_positive_whole(const std::string& member, long long fallback) const;

    std::filesystem::path _storage_dir;
};

}  // namespace quillory
