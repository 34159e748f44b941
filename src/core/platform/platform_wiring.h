#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/audio_input.h"
#include "core/app/config.h"
#include "core/lifecycle/launch_at_login.h"
#include "core/platform/clipboard.h"
#include "core/platform/credential_store.h"
#include "core/platform/keyboard.h"
#include "core/platform/system_services.h"

// The platform implementations the executable wires into the core. Declared here, defined
// once per platform by the platform library (quillory_platform), so start-up code holds no
// platform #ifdef and no platform header.
namespace quillory {

// `gui_crash_dialog` shows the start-up failure dialog with the desktop toolkit, where the
// platform has no dialog of its own (X11); macOS uses its own and ignores it.
std::shared_ptr<SystemServices> make_platform_system_services(
    std::function<void(const std::string&)> gui_crash_dialog);

// Why the desktop cannot be reached (no display to connect to), or nullopt when it can.
// Checked before the toolkit starts, which would otherwise abort instead of failing.
std::optional<std::string> platform_display_problem();

// The platform's secret store, all items under `service`.
std::shared_ptr<CredentialStore> make_platform_credential_store(const std::string& service);

// The microphone's audio library: the desktop's sound server on Linux, PortAudio elsewhere.
// Connects to nothing until the recorder first asks for a device.
std::shared_ptr<AudioBackend> make_platform_audio_backend();

// Synthetic copy, paste and undo chords. Throws when the platform cannot synthesise keys.
// What the desktop lets the program keep (its answer to a request to send keys) is kept in
// `state_dir`.
std::shared_ptr<Keyboard> make_platform_keyboard(const std::filesystem::path& state_dir);

// Native clipboard operations the toolkit lacks: the change count, writing text marked
// transient for clipboard managers, and a snapshot and restore that keep every item with
// all its types. Empty functions where the toolkit covers them (X11).
// `served_by_this_process`: the clipboard content we offer is handed to other applications
// by this process's own event loop (X11), so waits during a paste must keep serving it;
// where a system service holds the content (macOS), a plain sleep will do.
struct PlatformPasteboard {
    std::function<std::uint64_t()> change_count;
    std::function<void(const std::string& text)> set_transient_text;
    std::function<ClipboardSnapshot(const SnapshotBudget& budget)> snapshot;
    std::function<void(const ClipboardSnapshot& snapshot)> restore;
    bool served_by_this_process = false;
    // A clipboard of the platform's own that replaces the toolkit's altogether, where the
    // toolkit cannot reach the clipboard without the keyboard focus (a Wayland session).
    std::shared_ptr<Clipboard> clipboard;
};
PlatformPasteboard platform_pasteboard();

// The "Launch at Login" setting in the platform's form: on macOS the login-item service for
// the installed application bundle (taking over from an earlier launch agent file), the
// launch agent file from a development tree; on Linux the XDG autostart entry.
std::unique_ptr<LaunchAtLogin> make_platform_launch_at_login(const Config& config);

// Hands the heap's free pages back to the system. Start-up (the detector's runtime above all)
// frees megabytes the allocator would otherwise keep for the whole, mostly idle, session.
void platform_release_free_memory();

}  // namespace quillory
