#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/keyboard.h"
#include "platform_linux/backend_selection.h"
#include "platform_linux/wayland/keyboard_layout.h"

namespace quillory {

// Where the desktop's remote-control answer is remembered, in the state folder.
inline constexpr const char* REMOTE_DESKTOP_TOKEN_FILE = "remote-desktop-token";

// The keystrokes through the desktop's RemoteDesktop portal: opens the one session of the
// program's life now (the desktop may ask the user) and hands back its keyboard. The
// focused window's application id comes from `focused_app`. Main thread, with the toolkit
// running.
std::shared_ptr<Keyboard> make_remote_desktop_keyboard(Compositor compositor, const std::filesystem::path& state_dir,
                                                       std::function<std::string()> focused_app);

// A session with no way to send keys: every chord is refused, having sent nothing, so the
// text waits on the clipboard and the user is told to paste it.
class NoKeystrokesKeyboard final : public Keyboard {
public:
    void post_copy() override;
    void post_paste() override;
    void post_undo() override;
};

// The desktop's keyboard layouts now: GNOME's input sources, KDE's kxkbrc and its layout in
// use; elsewhere libxkbcommon's defaults.
LayoutNames desktop_layout_names(Compositor compositor);

}  // namespace quillory
