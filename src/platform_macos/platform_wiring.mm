#include "core/platform/platform_wiring.h"

#include <malloc/malloc.h>

#include "core/audio/portaudio_backend.h"
#include "core/lifecycle/launch_agent.h"
#include "core/lifecycle/login_item.h"
#include "platform_macos/keychain_credential_store.h"
#include "platform_macos/mac_keyboard.h"
#include "platform_macos/main_app_login_item.h"
#include "platform_macos/mac_pasteboard.h"
#include "platform_macos/macos_system_services.h"

namespace quillory {

// macOS shows the failure dialog through osascript, so the toolkit's dialog is not needed.
std::shared_ptr<SystemServices> make_platform_system_services(std::function<void(const std::string&)>) {
    return std::make_shared<MacSystemServices>();
}

// The window server is always there for a logged-in user's process.
std::optional<std::string> platform_display_problem() { return std::nullopt; }

std::shared_ptr<CredentialStore> make_platform_credential_store(const std::string& service) {
    return std::make_shared<KeychainCredentialStore>(service);
}

std::shared_ptr<AudioBackend> make_platform_audio_backend() { return std::make_shared<PortAudioBackend>(); }

std::shared_ptr<Keyboard> make_platform_keyboard(const std::filesystem::path&) { return std::make_shared<MacKeyboard>(); }

PlatformPasteboard platform_pasteboard() {
    // The pasteboard server keeps what we write, so paste pauses need not serve it.
    PlatformPasteboard pasteboard;
    pasteboard.change_count = [] { return mac_pasteboard_change_count(); };
    pasteboard.set_transient_text = [](const std::string& text) { mac_set_transient_text(text); };
    pasteboard.snapshot = [](const SnapshotBudget& budget) { return mac_pasteboard_snapshot(budget); };
    pasteboard.restore = [](const ClipboardSnapshot& snapshot) { mac_pasteboard_restore(snapshot); };
    return pasteboard;
}

std::unique_ptr<LaunchAtLogin> make_platform_launch_at_login(const Config& config) {
    // The login-item service needs the application bundle; a development tree keeps the file.
    if (config.run_mode != RunMode::installed_application) return make_launch_at_login(config);
    return std::make_unique<LoginItemLaunchAtLogin>(std::make_shared<MainAppLoginItem>(),
                                                    LaunchAgent(config.HOME_DIR, config.APP_ID));
}

// Every malloc zone, asked to return as much as it can.
void platform_release_free_memory() { malloc_zone_pressure_relief(nullptr, 0); }

}  // namespace quillory
