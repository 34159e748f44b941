#include "fakes/fake_system_services.h"

namespace quillory::test {

std::vector<std::string> FakeSystemServices::sounds() const {
    std::lock_guard lock(_mutex);
    return _sounds;
}

std::vector<std::string> FakeSystemServices::crash_dialogs() const {
    std::lock_guard lock(_mutex);
    return _crash_dialogs;
}

bool FakeSystemServices::is_accessibility_trusted() {
    ++trust_checks;
    return trusted();
}

void FakeSystemServices::prompt_accessibility() { ++prompts; }

void FakeSystemServices::open_url(const std::string& url_or_path) { opened_urls.push_back(url_or_path); }

void FakeSystemServices::play_sound_file(const std::filesystem::path& file) {
    std::lock_guard lock(_mutex);
    _sounds.push_back(file.string());
}

void FakeSystemServices::play_system_sound(const std::string& name) {
    std::lock_guard lock(_mutex);
    _sounds.push_back("system:" + name);
}

bool FakeSystemServices::play_file_and_wait(const std::filesystem::path& file) {
    play_sound_file(file);
    return true;
}

void FakeSystemServices::show_crash_dialog(const std::string& text) {
    std::lock_guard lock(_mutex);
    _crash_dialogs.push_back(text);
}

}  // namespace quillory::test
