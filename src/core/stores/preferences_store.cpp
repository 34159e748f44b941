/*
 * Reads and changes single settings in a JSON object on disk. Nothing is cached: a getter loads
 * the file again, so an edit made by hand shows at the next call. Setters go through `_store()`,
 * which loads the whole object, replaces one member and writes everything back, so the other
 * members survive. There is no lock around those steps, so setters must run one after another, or
 * one change can overwrite the other.
 */
#include "core/stores/preferences_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/json_file.h"
#include "core/util/json_text.h"
#include "core/util/log_line.h"
#include "core/util/text.h"

namespace quillory {

using nlohmann::ordered_json;

namespace {

// A switch is read as the condition its stored value makes, whatever its type: a hand-edited
// "yes" or 1 is on; false, 0, "", null, [] and {} are off.
bool truth_of(const ordered_json& value) {
    // Numbers compare by value, so 0.0 is off like 0. Only empty containers are off: [false] is
    // on.
    return !(value.is_null() || value == false || value == 0 || value == "" || value == ordered_json::array() ||
             value == ordered_json::object());
}

}  // namespace

PreferencesStore::PreferencesStore(std::filesystem::path storage_dir)
    : _storage_dir(std::move(storage_dir)) {}

std::filesystem::path PreferencesStore::file() const { return _storage_dir / "preferences.json"; }

// Falling back to an empty object lets the getters treat an unusable file just like one in which
// their member is missing.
ordered_json PreferencesStore::_load() const {
    auto value = read_json_file(file());
    if (!value || !value->is_object()) return ordered_json::object();
    // The explicit move is needed because `*value` is not a local variable, which a return would
    // move by itself.
    return std::move(*value);
}

void PreferencesStore::_store(const std::string& member, ordered_json value) {
    // Setters return nothing, so a failed save shows only in the log, and the next getter gives
    // what the file still holds.
    try {
        ordered_json preferences = _load();
        preferences[member] = std::move(value);  // an existing member keeps its place
        write_file_atomically(file(), json_text::pretty(preferences));
    } catch (const std::exception& e) {
        log_line(std::string("[Prefs] Failed to save preferences: ") + e.what());
    }
}

bool PreferencesStore::_get_bool(const std::string& member) const {
    const ordered_json preferences = _load();
    const auto found = preferences.find(member);
    return found != preferences.end() && truth_of(*found);
}

std::string PreferencesStore::_get_string(const std::string& member, const std::string& fallback) const {
    const ordered_json preferences = _load();
    const auto found = preferences.find(member);
    // The fallback covers a missing member and one of another type; a stored empty string is
    // returned as it is.
    if (found == preferences.end() || !found->is_string()) return fallback;
    return found->get<std::string>();
}

// With no file yet the member is missing and reads as false, which makes this a first launch.
bool PreferencesStore::is_first_launch() const { return !_get_bool("onboarded"); }

void PreferencesStore::mark_onboarded() { _store("onboarded", true); }

std::string PreferencesStore::get_hotkey() const { return _get_string("hotkey", "globe"); }

void PreferencesStore::set_hotkey(const std::string& hotkey) { _store("hotkey", hotkey); }

bool PreferencesStore::get_watermark_enabled() const { return _get_bool("watermark_enabled"); }

void PreferencesStore::set_watermark_enabled(bool enabled) { _store("watermark_enabled", enabled); }

bool PreferencesStore::get_tts_enabled() const { return _get_bool("tts_enabled"); }

void PreferencesStore::set_tts_enabled(bool enabled) { _store("tts_enabled", enabled); }

std::string PreferencesStore::get_style_rules() const { return _get_string("style_rules", ""); }

void PreferencesStore::set_style_rules(const std::string& rules) {
    // Cut on the way in only: a longer text written into the file by hand is returned whole by the
    // getter.
    _store("style_rules", text::cut(rules, _STYLE_RULES_MAX));
}

MicrophoneMode PreferencesStore::get_microphone_mode() const {
    const ordered_json preferences = _load();
    const auto found = preferences.find("microphone_mode");
    if (found == preferences.end()) return DEFAULT_MICROPHONE_MODE;
    if (found->is_string()) {
        // A name that does not parse falls through to the log line below, together with values
        // that are not strings.
        if (const auto mode = parse_microphone_mode(found->get<std::string>())) return *mode;
    }
    log_line(std::string("[Prefs] Unknown microphone_mode ") + json_text::one_line(*found) + "; using " +
             to_string(DEFAULT_MICROPHONE_MODE));
    return DEFAULT_MICROPHONE_MODE;
}

void PreferencesStore::set_microphone_mode(MicrophoneMode mode) { _store("microphone_mode", to_string(mode)); }

std::chrono::milliseconds PreferencesStore::get_microphone_idle_release() const {
    const ordered_json preferences = _load();
    const auto found = preferences.find("microphone_idle_release_s");
    const std::chrono::milliseconds fallback = DEFAULT_MICROPHONE_IDLE_RELEASE;
    if (found == preferences.end()) return fallback;
    // Up to a year: longer means "never" in practice, and keeps the milliseconds in range.
    constexpr double MAX_SECONDS = 365.0 * 24 * 3600;
    if (found->is_number()) {
        const double seconds = found->get<double>();
        // Checked before the cast, which is undefined for a number outside the integer's range.
        // Rounding up keeps a tiny value above zero: 0.0004 s becomes 1 ms, while 2.5 s becomes
        // 2500 ms.
        if (std::isfinite(seconds) && seconds > 0 && seconds <= MAX_SECONDS)
            return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000.0)));
    }
    log_line(std::string("[Prefs] Invalid microphone_idle_release_s ") + json_text::one_line(*found) + "; using " +
             std::to_string(DEFAULT_MICROPHONE_IDLE_RELEASE.count()) + " s");
    return fallback;
}

bool PreferencesStore::get_history_enabled() const { return _get_bool("history_enabled"); }

void PreferencesStore::set_history_enabled(bool enabled) { _store("history_enabled", enabled); }

bool PreferencesStore::get_keyboard_device_reader() const { return _get_bool("keyboard_device_reader"); }

void PreferencesStore::set_keyboard_device_reader(bool enabled) { _store("keyboard_device_reader", enabled); }

long long PreferencesStore::_get_positive_whole(const std::string& member, long long fallback) const {
    const ordered_json preferences = _load();
    const auto found = preferences.find(member);
    // Strict about the type: 30.0, "30" and true all give the fallback, with no log line.
    if (found == preferences.end() || !found->is_number_integer()) return fallback;
    const long long value = found->get<long long>();
    return value > 0 ? value : fallback;
}

// Each limit falls back on its own, so a bad day count leaves a valid entry count in force. The
// cap is applied before the cast, so 50,000,000 days become 36,500,000, which fits an int and
// comes to about 3.15e15 ms when `HistoryStore::prune` multiplies it out.
HistoryLimits PreferencesStore::get_history_limits() const {
    const HistoryLimits defaults;
    HistoryLimits limits;
    // A day count beyond any calendar (a hundred thousand years) would overflow the time arithmetic.
    limits.max_age_days = static_cast<int>(std::min(_get_positive_whole("history_max_age_days", defaults.max_age_days), 36500000LL));
    limits.max_entries = static_cast<std::size_t>(
        _get_positive_whole("history_max_entries", static_cast<long long>(defaults.max_entries)));
    return limits;
}

// The caller passes the member's name, and an absent member and one that is not a string give the
// same result.
std::string PreferencesStore::get_model_override(const std::string& member) const {
    return _get_string(member, "");
}

}  // namespace quillory
