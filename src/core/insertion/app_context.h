#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/system_services.h"

namespace quillory {

// macOS bundle identifiers, matched exactly (case-sensitive).
inline constexpr std::array<std::string_view, 14> CODE_APPS{
    "com.panic.Nova",          "org.vim.MacVim",           "com.github.atom",
    "com.sublimetext.3",       "com.sublimetext.4",        "com.apple.Terminal",
    "com.apple.dt.Xcode",      "com.microsoft.VSCode",     "io.brackets.appshell",
    "com.googlecode.iterm2",   "com.jetbrains.pycharm",    "com.jetbrains.WebStorm",
    "com.jetbrains.intellij",  "com.todesktop.230313mzl4w4u92"};
inline constexpr std::array<std::string_view, 7> EMAIL_APPS{
    "com.apple.mail",         "com.google.Gmail",         "com.freron.MailMate",
    "com.microsoft.Outlook",  "com.superhuman.electron",  "com.readdle.SparkDesktop",
    "com.readdle.smartemail-Mac"};
inline constexpr std::array<std::string_view, 1> SLACK_APPS{"com.tinyspeck.slackmacgap"};
inline constexpr std::array<std::string_view, 6> MESSAGING_APPS{
    "com.hnc.Discord",        "com.apple.MobileSMS",              "com.tdesktop.Telegram",
    "ru.keepcoder.Telegram",  "com.facebook.archon.developerID",  "org.whispersystems.signal-desktop"};

// Linux window identities: X11 WM_CLASS names and Wayland app ids, matched ignoring case
// (entries are lower case). An entry also matches a name that continues after it with a
// separator ("code-oss", "jetbrains-pycharm", "signal-desktop", "st-256color").
inline constexpr auto LINUX_CODE_APPS = std::to_array<std::string_view>({
    "code", "codium", "com.visualstudio.code", "jetbrains", "dev.zed.zed", "zed", "org.gnome.builder",
    "kitty", "alacritty", "konsole", "gnome-terminal", "xterm"});
inline constexpr auto LINUX_EMAIL_APPS = std::to_array<std::string_view>({
    "thunderbird", "org.mozilla.thunderbird", "evolution", "org.gnome.evolution", "geary", "org.gnome.geary",
    "kmail", "org.kde.kmail2"});
inline constexpr auto LINUX_MESSAGING_APPS = std::to_array<std::string_view>({
    "slack", "com.slack.slack", "discord", "com.discordapp.discord", "telegram", "telegramdesktop",
    "org.telegram.desktop", "signal", "org.signal.signal", "element", "im.riot.riot"});

// Terminal emulators' WM_CLASS names and Wayland app ids, matched like the names above. A
// terminal reads Control+C as an interrupt, Control+Z as suspend and Control+V as a literal
// character, so its copy and paste keys are Control+Shift+C and Control+Shift+V.
inline constexpr auto LINUX_TERMINAL_APPS = std::to_array<std::string_view>({
    "kitty", "alacritty", "konsole", "org.kde.konsole", "gnome-terminal", "org.gnome.terminal",
    "org.gnome.console", "kgx", "org.gnome.ptyxis", "foot", "footclient", "com.mitchellh.ghostty", "ghostty",
    "org.wezfurlong.wezterm", "wezterm", "xterm", "uxterm", "urxvt", "st", "xfce4-terminal", "terminator",
    "tilix", "com.gexperts.tilix", "yakuake", "org.kde.yakuake", "guake", "terminology", "mate-terminal",
    "lxterminal", "qterminal", "sakura", "io.elementary.terminal", "com.raggesilver.blackbox", "rio",
    "contour"});

// Whether `app_id` (an X11 WM_CLASS name or a Wayland app id) is a terminal window's.
bool is_terminal_app(std::string_view app_id);

// The kind of application `app_id` names, for the cleanup prompt: "code", "email",
// "slack" (messaging applications share it) or "general" (anything else, and "").
std::string cleanup_context_for_app(std::string_view app_id);

// Names the frontmost application and its kind. The identity comes from the platform
// (bundle identifier on macOS, WM_CLASS on X11, the app id on Wayland); both are safe to call from any thread
// when the identity source is.
class AppContext {
public:
    using IdentitySource = std::function<std::string()>;

    explicit AppContext(IdentitySource frontmost_app_id);
    explicit AppContext(std::shared_ptr<SystemServices> services);

    // The frontmost application's identity; "" on any failure.
    std::string get_active_app_bundle_id() const;
    // `cleanup_context_for_app` of the frontmost application.
    std::string get_cleanup_context() const;

private:
    IdentitySource _frontmost_app_id;
};

}  // namespace quillory
