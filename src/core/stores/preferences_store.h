#pragma once

#include <filesystem>
#include <string>

namespace quillory {

// `preferences.json` in the storage folder. Every getter reads the file; every setter reads,
// changes one member and writes the whole file back (permission 600). Never throws.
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

    // Optional overrides of the cloud model names (absent: the built-in defaults).
    std::string get_model_override(const std::string& member) const;

    static constexpr std::size_t _STYLE_RULES_MAX = 500;

private:
    std::filesystem::path _storage_dir;
};

}  // namespace quillory
