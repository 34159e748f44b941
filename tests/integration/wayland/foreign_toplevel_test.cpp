// The focused app from the compositor's list of windows (wlr foreign-toplevel management),
// with real parts: native GTK fields (other processes) in the rig's headless Sway, which
// offers the list like the other wlroots compositors; and a compositor that never answers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "native_field.h"
#include "platform_linux/focused_app.h"
#include "platform_linux/wayland/foreign_toplevel.h"
#include "platform_linux/wayland/virtual_keyboard.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

// The activated window's app id once it is `app_id` (the compositor may still be settling
// its focus when a field reports it), else the last answer.
std::string listed_focus_once(const std::string& app_id) {
    std::string focused;
    for (int i = 0; i < 100 && (focused = foreign_toplevel_focused_app()) != app_id; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return focused;
}

// WAYLAND_DISPLAY set to `value` for one scope.
class DisplayOverride {
public:
    explicit DisplayOverride(const std::string& value) {
        if (const char* old = std::getenv("WAYLAND_DISPLAY")) _old = old;
        ::setenv("WAYLAND_DISPLAY", value.c_str(), 1);
    }
    ~DisplayOverride() {
        if (_old) {
            ::setenv("WAYLAND_DISPLAY", _old->c_str(), 1);
        } else {
            ::unsetenv("WAYLAND_DISPLAY");
        }
    }
    DisplayOverride(const DisplayOverride&) = delete;
    DisplayOverride& operator=(const DisplayOverride&) = delete;

private:
    std::optional<std::string> _old;
};

// A socket that takes connections into its backlog and never says a word: a hung compositor.
class SilentCompositor {
public:
    SilentCompositor() : _fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (_dir / "wayland-silent").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (_fd < 0 || ::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_fd, 8) != 0) {
            throw std::runtime_error("cannot listen on " + path);
        }
    }
    ~SilentCompositor() {
        if (_fd >= 0) ::close(_fd);
    }
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

    std::string socket() const { return (_dir / "wayland-silent").string(); }

private:
    ScratchDir _dir;
    int _fd;
};

class ForeignToplevel : public ::testing::Test {
protected:
    void SetUp() override { QUILLORY_REQUIRE_RIG("wayland"); }
};

TEST_F(ForeignToplevel, NamesTheActivatedWindowAndFollowsTheFocus) {
    // The rig's seat has no keyboard of its own: without one no field gets the focus.
    VirtualKeyboard keyboard([] { return foreign_toplevel_focused_app(); });
    NativeField field("org.quillory.Field", "hello");
    EXPECT_EQ(listed_focus_once("org.quillory.Field"), "org.quillory.Field");
    {
        NativeField terminal("foot", "prompt");
        EXPECT_EQ(listed_focus_once("foot"), "foot");
        EXPECT_EQ(focused_app_id(FocusedAppBackend::foreign_toplevel, SessionEnvironment::from_process()), "foot");
    }
    // The terminal gone, the focus goes back to the field.
    EXPECT_EQ(listed_focus_once("org.quillory.Field"), "org.quillory.Field");
}

TEST_F(ForeignToplevel, NoCompositorToAnswerGivesNoApp) {
    {
        const DisplayOverride missing("/nonexistent/wayland-quillory");
        EXPECT_EQ(foreign_toplevel_focused_app(), "");
    }
    const SilentCompositor silent;
    const DisplayOverride hung(silent.socket());
    EXPECT_EQ(foreign_toplevel_focused_app(std::chrono::milliseconds(100)), "");
}

}  // namespace
}  // namespace quillory::test
