/*
 * Sets up keystrokes through the desktop's RemoteDesktop portal and looks up the layouts they
 * depend on. make_remote_desktop_keyboard opens a session whose hooks log its outcome, then hands
 * it to a RemoteDesktopKeyboard with two callbacks, one for the focused application and one for
 * the layout. The layout callback leads to desktop_layout_names, which asks gsettings on GNOME and
 * combines a config file with a D-Bus call on KDE. NoKeystrokesKeyboard answers each chord with an
 * exception.
 */
#include "platform_linux/wayland/wayland_keystrokes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStandardPaths>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include "core/stores/restore_token_store.h"
#include "core/util/child_process.h"
#include "core/util/log_line.h"
#include "platform_linux/wayland/remote_desktop_keyboard.h"
#include "platform_linux/wayland/remote_desktop_session.h"

namespace quillory {
namespace {

constexpr const char* NO_KEYSTROKES = "this desktop offers Quillory no way to send keystrokes";

// An XDG_CONFIG_HOME that is set but empty counts as unset. Without HOME the result is the
// relative path ".config".
std::filesystem::path config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config";
}

// A missing, unreadable or oversized file gives the same empty text, so callers cannot tell these
// apart. Exactly 65536 bytes is still read, 65537 is not. A file that shrinks between the size
// check and the read also gives empty text.
std::string read_small_file(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return {};
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > 64 * 1024) return {};
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return {};
    return text;
}

// Blocks the caller for at most 500 ms. No value means that no usable reply came, which differs
// from index 0, a real answer.
std::optional<std::uint32_t> kde_layout_in_use() {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"),
                                                       QStringLiteral("org.kde.KeyboardLayouts"), QStringLiteral("getLayout"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().at(0).toUInt();
}

void log_declined() {
    log_line("[Keystrokes] The desktop's remote-control request was declined: Quillory cannot paste, copy or undo "
             "in other apps, so each text waits on the clipboard for Ctrl+V. Quit Quillory and start it again to "
             "be asked again.");
}

}  // namespace

LayoutNames desktop_layout_names(Compositor compositor) {
    if (compositor == Compositor::gnome) {
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty()) return {};
        const CapturedRun run =
            run_and_capture({gsettings.toStdString(), "list-recursively", "org.gnome.desktop.input-sources"});
        // Output of a failed run is not parsed; it gives the same empty names as a missing
        // gsettings.
        return run.exit_code == 0 ? gnome_layout_names(run.output) : LayoutNames{};
    }
    if (compositor == Compositor::kde) return kde_layout_names(read_small_file(config_home() / "kxkbrc"), kde_layout_in_use());
    return {};
}

std::shared_ptr<Keyboard> make_remote_desktop_keyboard(Compositor compositor, const std::filesystem::path& state_dir,
                                                       std::function<std::string()> focused_app) {
    RemoteDesktopSession::Hooks hooks;
    // The hooks move into the session when it is constructed, so they are in place before open()
    // can report a state.
    hooks.on_state = [](RemoteDesktopSession::State state, const std::string& reason) {
        switch (state) {
            case RemoteDesktopSession::State::started:
                log_line("[Keystrokes] The desktop allowed keystrokes through its RemoteDesktop portal");
                break;
            case RemoteDesktopSession::State::declined: log_declined(); break;
            default: log_line("[Keystrokes] No keystrokes through the RemoteDesktop portal: " + reason); break;
        }
    };
    auto session = std::make_shared<RemoteDesktopSession>(QDBusConnection::sessionBus(), QUILLORY_APP_ID,
                                                          RestoreTokenStore(state_dir / REMOTE_DESKTOP_TOKEN_FILE),
                                                          std::move(hooks));
    session->open();
    RemoteDesktopKeyboard::Sources sources;
    sources.focused_app = std::move(focused_app);
    // Captures the compositor by value because the callback outlives this function. Each call
    // looks the layouts up afresh, so a change of layout is noticed, at the price of a child
    // process on GNOME or a D-Bus call on KDE.
    sources.layout = [compositor] { return desktop_layout_names(compositor); };
    return std::make_shared<RemoteDesktopKeyboard>(std::move(session), std::move(sources));
}

// Throwing, where a quiet return would look like success, tells the caller that no key went out.
void NoKeystrokesKeyboard::post_copy() { throw ChordNotSent(NO_KEYSTROKES, COPIED_PRESS_CTRL_V); }
void NoKeystrokesKeyboard::post_paste() { throw ChordNotSent(NO_KEYSTROKES, COPIED_PRESS_CTRL_V); }
void NoKeystrokesKeyboard::post_undo() { throw ChordNotSent(NO_KEYSTROKES, COPIED_PRESS_CTRL_V); }

}  // namespace quillory
