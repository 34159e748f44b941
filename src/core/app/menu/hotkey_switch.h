#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/app_dependencies.h"
#include "core/app/menu/key_wording.h"
#include "core/app/menu/menu_builder.h"
#include "core/app/menu/preference_commands.h"
#include "core/app/menu/status_menu.h"
#include "core/input/key_listener.h"
#include "core/platform/clock.h"
#include "core/platform/desktop.h"

namespace quillory {

// The hotkey listener in use and the switch to another hotkey from the menu. Main thread
// only. A listener is never started twice: not at start-up with the permission, not when
// the permission arrives later, not after a switch.
class HotkeySwitch {
public:
    // The pause between stopping one hotkey listener and starting the next, so the old one's
    // key source is gone before the new one opens its own.
    static constexpr auto LISTENER_SWITCH_PAUSE = std::chrono::milliseconds(600);

    struct Services {
        std::shared_ptr<Desktop> desktop;
        // The pause runs on this clock (on X11 one that keeps serving the clipboard).
        std::shared_ptr<Clock> clock;
        KeyWording wording;
        // Absent: the hotkey is saved, but the listener stays the one in use.
        ListenerFactory create_listener;
        // Ends a running recording as the old key's release would have ended it; the new
        // listener could never deliver that release.
        std::function<void()> stop_current_recording;
    };

    HotkeySwitch(StatusMenu& menu, PreferenceCommands& commands, std::shared_ptr<KeyListener> listener,
                 const std::string& saved_hotkey, Services services);

    // The readable label of the current hotkey, e.g. "🌐 Globe".
    const std::string& hint() const { return _hint; }
    std::shared_ptr<KeyListener> listener() const { return _listener; }
    // The name of the hotkey in use ("globe").
    const std::string& hotkey() const { return _hotkey; }
    // Builds the listener of the same hotkey anew after the 0.6 s pause, for a change in
    // where its keys come from; a running recording is stopped first.
    void rebuild_listener();
    // Starts the listener unless it already runs.
    void start_listener();
    // Forgets a press the listener is tracking.
    void reset_listener_state();
    // Names `trigger` (what the desktop bound) instead of the key's label in the hint and
    // the recording item; nullopt names the key again.
    void set_bound_trigger(const std::optional<std::string>& trigger);

    // Saves the hotkey, retitles the recording item and switches the listener after a
    // 0.6 s pause; a running recording is stopped first, as a key release would.
    void _set_hotkey(const HotkeyOption& option);

private:
    void _replace_listener(const std::string& hotkey);

    StatusMenu& _menu;
    PreferenceCommands& _commands;
    Services _services;
    std::shared_ptr<KeyListener> _listener;
    std::string _hotkey;
    std::string _hint;
    bool _listener_started = false;
};

}  // namespace quillory
