/*
 * Checks how a session's environment and probe results turn into backends for hotkeys, keystrokes,
 * the clipboard and the focused app. env() and the probe constants build the inputs,
 * choose_backends() decides, and the tests compare the picked enum values and search the start-up
 * log line for expected fragments. The clipboard choice is checked through that line alone. The
 * first half covers the session kind, hotkeys, the keystroke portal and compositor detection; the
 * second half holds a joint table for keystrokes and the focused app. It reuses env() and the
 * constants of the first half, so those must stay above it.
 */
#include "platform_linux/backend_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillory {
namespace {

// One row: the inputs, then what choose_backends() must answer. The rows fill it by position, so a
// new field belongs at the end or every row has to change.
struct Case {
    std::string name;
    SessionEnvironment environment;
    SessionProbes probes;
    SessionKind session;
    HotkeyBackend hotkey;
    // Expected answer of use_wayland_toolkit(), which is asked separately from choose_backends().
    bool wayland_toolkit;
    std::optional<std::string> missing_part;  // a part of the "nothing works" message, if one is expected
    // Like missing_part, an empty value is itself an expectation: the test then fails if a warning
    // does appear.
    std::optional<std::string> warning_part;
};

// Builds an environment from optional variables, where {} stands for a variable that is not set,
// as opposed to one set to an empty string. The first four must be spelled out in the order
// override, session type, Wayland display, X display; desktop and Sway socket may be left off.
// They are all of the same type, so swapped arguments still compile.
SessionEnvironment env(std::optional<std::string> override_value, std::optional<std::string> type,
                       std::optional<std::string> wayland, std::optional<std::string> display,
                       std::optional<std::string> desktop = std::nullopt, std::optional<std::string> swaysock = std::nullopt) {
    SessionEnvironment environment;
    environment.quillory_session = std::move(override_value);
    environment.xdg_session_type = std::move(type);
    environment.wayland_display = std::move(wayland);
    environment.display = std::move(display);
    environment.current_desktop = std::move(desktop);
    environment.swaysock = std::move(swaysock);
    return environment;
}

// The flags are positional: X server reachable first, global shortcuts portal second. Fields not
// listed keep their defaults, so these four sets offer no virtual keyboard, data control or list
// of windows unless SessionProbes changes its defaults. Reordering that struct would change what
// these constants mean.
constexpr SessionProbes X_ONLY{true, false};
constexpr SessionProbes PORTAL_AND_X{true, true};
constexpr SessionProbes PORTAL_ONLY{false, true};
constexpr SessionProbes NOTHING{false, false};

class BackendChoiceTable : public ::testing::TestWithParam<Case> {};

// Runs one row through choose_backends() and checks the hotkey side of the answer, including that
// the advice and the warning are present exactly when the row expects them.
TEST_P(BackendChoiceTable, PicksPerCapabilityAndSaysWhatIsMissing) {
    const Case& c = GetParam();
    const BackendChoice choice = choose_backends(c.environment, c.probes);
    EXPECT_EQ(choice.session.kind, c.session);
    EXPECT_EQ(choice.hotkey, c.hotkey);
    // A Wayland session still uses the X11 toolkit while an X server is reachable. With the portal
    // present in both, the KDE row with display :0 expects false and the GNOME row without an X
    // server expects true.
    EXPECT_EQ(use_wayland_toolkit(choice.session, c.probes.x_server_reachable), c.wayland_toolkit);
    if (c.missing_part) {
        // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
        // run when it is empty.
        ASSERT_TRUE(choice.hotkey_missing.has_value());
        EXPECT_NE(choice.hotkey_missing->find(*c.missing_part), std::string::npos) << *choice.hotkey_missing;
    } else {
        // The streamed dereference is evaluated only if the expectation fails, which is just when
        // the optional holds a message.
        EXPECT_FALSE(choice.hotkey_missing.has_value()) << *choice.hotkey_missing;
    }
    if (c.warning_part) {
        ASSERT_TRUE(choice.session.warning.has_value());
        EXPECT_NE(choice.session.warning->find(*c.warning_part), std::string::npos) << *choice.session.warning;
    } else {
        EXPECT_FALSE(choice.session.warning.has_value());
    }
    // The start-up line names every capability's backend.
    const std::string line = choice.log_line();
    // The labels must appear even where a capability has no backend, so that the log shows what is
    // missing as well as what was picked.
    for (const char* part : {"hotkey: ", "keystrokes: ", "clipboard: ", "focused app: "}) {
        EXPECT_NE(line.find(part), std::string::npos) << line;
    }
    EXPECT_NE(line.find(choice.hotkey_name), std::string::npos) << line;
}

// An override beats the session type and its letter case does not matter: "WAYLAND" makes a
// Wayland session out of type x11. The unknown override "mir" gives a warning and the type wayland
// decides. A type of "tty" decides nothing, so display :1 alone leads to X11. Without the
// shortcuts portal, a Sway socket leads to compositor bindings, while GNOME and weston are left
// with control commands, and their advice differs: --toggle for the one, --press for the other.
INSTANTIATE_TEST_SUITE_P(
    Sessions, BackendChoiceTable,
    ::testing::Values(
        Case{"X11Session", env({}, "x11", {}, ":0"), X_ONLY, SessionKind::x11, HotkeyBackend::x11_keyboard, false, {}, {}},
        Case{"NoWaylandDisplayIsX11", env({}, {}, {}, ":0"), X_ONLY, SessionKind::x11, HotkeyBackend::x11_keyboard, false, {}, {}},
        Case{"X11SessionIgnoresAPortal", env({}, "x11", {}, ":0", "GNOME"), PORTAL_AND_X, SessionKind::x11,
             HotkeyBackend::x11_keyboard, false, {}, {}},
        Case{"WaylandWithThePortalAndXWayland", env({}, "wayland", "wayland-0", ":0", "KDE"), PORTAL_AND_X,
             SessionKind::wayland, HotkeyBackend::global_shortcuts_portal, false, {}, {}},
        Case{"WaylandWithThePortalNoXServer", env({}, "wayland", "wayland-0", {}, "GNOME"), PORTAL_ONLY,
             SessionKind::wayland, HotkeyBackend::global_shortcuts_portal, true, {}, {}},
        Case{"WaylandDisplayWithoutSessionType", env({}, {}, "wayland-1", {}), PORTAL_ONLY, SessionKind::wayland,
             HotkeyBackend::global_shortcuts_portal, true, {}, {}},
        Case{"SwayWithoutThePortalUsesItsBindings", env({}, "wayland", "wayland-1", {}, "sway", "/run/sway.sock"), NOTHING,
             SessionKind::wayland, HotkeyBackend::compositor_bindings, true, {}, {}},
        Case{"GnomeWithoutThePortalSaysWhatToDo", env({}, "wayland", "wayland-0", ":0", "ubuntu:GNOME"), X_ONLY,
             SessionKind::wayland, HotkeyBackend::control_commands_only, false, "quillory --toggle dictate", {}},
        Case{"BareCompositorWithoutThePortalSaysWhatToDo", env({}, "wayland", "wayland-1", {}, "weston"), NOTHING,
             SessionKind::wayland, HotkeyBackend::control_commands_only, true, "quillory --press dictate", {}},
        Case{"OverrideToX11", env("x11", "wayland", "wayland-0", ":0"), PORTAL_AND_X, SessionKind::x11,
             HotkeyBackend::x11_keyboard, false, {}, {}},
        Case{"OverrideToWayland", env("WAYLAND", "x11", "wayland-0", ":0", "sway", "/run/sway.sock"), X_ONLY,
             SessionKind::wayland, HotkeyBackend::compositor_bindings, false, {}, {}},
        Case{"OddOverrideIsReportedAndDetectionDecides", env("mir", "wayland", "wayland-0", {}, "KDE"), PORTAL_ONLY,
             SessionKind::wayland, HotkeyBackend::global_shortcuts_portal, true, {}, "QUILLORY_SESSION='mir'"},
        Case{"UnknownSessionTypeFallsBackToTheDisplays", env({}, "tty", {}, ":1"), X_ONLY, SessionKind::x11,
             HotkeyBackend::x11_keyboard, false, {}, {}}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// Pins the order for keystrokes in a Wayland session: virtual keyboard, then the RemoteDesktop
// portal on GNOME and KDE, then XTest through XWayland. An X11 session uses XTest even with the
// portal on offer.
TEST(KeystrokeBackendChoice, TheRemoteDesktopPortalServesGnomeAndKdeWhereOffered) {
    // Designated initialisers name the flags here because remote_desktop_portal comes after
    // virtual_keyboard, which a positional list would have to fill in as well.
    const SessionProbes remote{.x_server_reachable = false, .global_shortcuts_portal = true, .remote_desktop_portal = true};
    const SessionProbes remote_and_x{.x_server_reachable = true, .global_shortcuts_portal = true, .remote_desktop_portal = true};
    const SessionProbes everything{
        .x_server_reachable = true, .global_shortcuts_portal = true, .virtual_keyboard = true, .remote_desktop_portal = true};
    struct KeystrokeCase {
        SessionEnvironment environment;
        SessionProbes probes;
        KeystrokeBackend expected;
        const char* named;
    };
    // The Sway row has the same probes as the first GNOME row yet expects none: the RemoteDesktop
    // portal being offered is not enough, the desktop counts too. The GNOME row with PORTAL_ONLY
    // shows that the shortcuts portal does not bring keystrokes with it.
    const std::vector<KeystrokeCase> cases = {
        {env({}, "wayland", "wayland-0", {}, "GNOME"), remote, KeystrokeBackend::remote_desktop_portal,
         "keystrokes: RemoteDesktop portal (keyboard only)"},
        {env({}, "wayland", "wayland-0", ":0", "KDE"), remote_and_x, KeystrokeBackend::remote_desktop_portal,
         "keystrokes: RemoteDesktop portal (keyboard only)"},
        {env({}, "wayland", "wayland-0", ":0", "ubuntu:GNOME"), X_ONLY, KeystrokeBackend::xtest,
         "keystrokes: XTest through XWayland (XWayland windows only)"},
        {env({}, "wayland", "wayland-0", {}, "GNOME"), PORTAL_ONLY, KeystrokeBackend::none, "keystrokes: none"},
        {env({}, "wayland", "wayland-1", {}, "sway", "/run/sway.sock"), remote, KeystrokeBackend::none, "keystrokes: none"},
        {env({}, "x11", {}, ":0", "GNOME"), remote_and_x, KeystrokeBackend::xtest, "keystrokes: XTest"},
        // A compositor's own virtual keyboard goes before the desktop's portal, which may ask the user.
        {env({}, "wayland", "wayland-0", ":0", "KDE"), everything, KeystrokeBackend::virtual_keyboard,
         "keystrokes: virtual keyboard (zwp_virtual_keyboard_v1)"},
    };
    // A plain loop gives the rows no test names, so the log line is streamed into each failure to
    // show which one broke.
    for (const KeystrokeCase& c : cases) {
        const BackendChoice choice = choose_backends(c.environment, c.probes);
        EXPECT_EQ(choice.keystroke_backend, c.expected) << choice.log_line();
        EXPECT_NE(choice.log_line().find(c.named), std::string::npos) << choice.log_line();
    }
    // On GNOME without an X server the line also has to give the reason why no focused app is
    // known, and the context used instead.
    EXPECT_NE(choose_backends(env({}, "wayland", "wayland-0", {}, "GNOME"), remote).log_line().find(
                  "focused app: none (GNOME names no window: the \"general\" context)"),
              std::string::npos);
}

// Detection looks at the environment alone, without probes. A Sway socket is enough when no
// desktop is named, and "ubuntu:GNOME" shows that GNOME is found inside a colon-separated list. An
// unknown desktop and an unset one both end as other.
TEST(CompositorDetection, NamesTheDesktopsWhoseBindingsOrSettingsTheAdviceNames) {
    const std::vector<std::pair<SessionEnvironment, Compositor>> cases = {
        {env({}, {}, {}, {}, "sway"), Compositor::sway},
        {env({}, {}, {}, {}, {}, "/run/user/1000/sway-ipc.sock"), Compositor::sway},
        {env({}, {}, {}, {}, "Hyprland"), Compositor::hyprland},
        {env({}, {}, {}, {}, "ubuntu:GNOME"), Compositor::gnome},
        {env({}, {}, {}, {}, "KDE"), Compositor::kde},
        {env({}, {}, {}, {}, "weston"), Compositor::other},
        {env({}, {}, {}, {}), Compositor::other},
    };
    for (const auto& [environment, expected] : cases) {
        // Two rows set no desktop, so the failure message needs a fallback text in place of a bare
        // dereference.
        EXPECT_EQ(detect_compositor(environment), expected) << environment.current_desktop.value_or("(none)");
    }
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

// One row of the joint table. The logged part also carries the clipboard expectation, for which
// there is no field of its own.
struct KeysAndFocus {
    std::string name;
    SessionEnvironment environment;
    SessionProbes probes;
    KeystrokeBackend keystrokes;
    FocusedAppBackend focused_app;
    std::string logged;  // a part of the start-up line
};

class KeystrokeAndFocusTable : public ::testing::TestWithParam<KeysAndFocus> {};

// Checks both picks of one row and the text that reports them.
TEST_P(KeystrokeAndFocusTable, PicksTheCompositorsOwnPathsFirst) {
    const KeysAndFocus& c = GetParam();
    const BackendChoice choice = choose_backends(c.environment, c.probes);
    EXPECT_EQ(choice.keystroke_backend, c.keystrokes);
    EXPECT_EQ(choice.focused_app_backend, c.focused_app);
    // Asking choose_focused_app() directly with the same inputs must give the same answer as the
    // combined choice, so the two entry points cannot drift apart.
    EXPECT_EQ(choose_focused_app(c.environment, c.probes.x_server_reachable, c.probes.foreign_toplevel), c.focused_app);
    EXPECT_NE(choice.log_line().find(c.logged), std::string::npos) << choice.log_line();
}

// env() has no parameter for the hyprland field, so it is set afterwards. No display is given,
// which matches the rows that use this: their probes report no X server.
SessionEnvironment hyprland() {
    SessionEnvironment environment = env({}, "wayland", "wayland-1", {}, "Hyprland");
    environment.hyprland = "v0.40_1700000000";
    return environment;
}

// The third flag is the virtual keyboard. Portal flags stay false here, so a keystroke pick in
// these rows cannot come from a portal.
constexpr SessionProbes VIRTUAL_KEYBOARD{false, false, true};
constexpr SessionProbes VIRTUAL_KEYBOARD_AND_X{true, false, true};
// What Sway and the other wlroots compositors offer: the virtual keyboard and data control.
constexpr SessionProbes WLROOTS{false, false, true, false, true};
// And with their list of windows (foreign-toplevel management), without and with XWayland.
constexpr SessionProbes WLROOTS_WITH_TOPLEVELS{false, false, true, false, true, true};
// By position: X server, shortcuts portal, virtual keyboard, RemoteDesktop portal, data control,
// list of windows. Only the first flag differs from the set above, which lets a row show that the
// list of windows wins over XWayland.
constexpr SessionProbes WLROOTS_WITH_TOPLEVELS_AND_X{true, false, true, false, true, true};

// For the focused app in a Wayland session the order is the compositor's own IPC, the list of
// windows, the active window through XWayland, then none. River shows the middle steps: with
// toplevels it gets foreign_toplevel, with just an X server the X11 active window. In an X11
// session the compositor's offers are ignored; the row with WLROOTS even has the X server flag
// false and still expects XTest and the Qt clipboard. The semicolon in "keystrokes: XTest;"
// matters, as without it the part would also match "XTest through XWayland".
INSTANTIATE_TEST_SUITE_P(
    Sessions, KeystrokeAndFocusTable,
    ::testing::Values(
        KeysAndFocus{"X11", env({}, "x11", {}, ":0"), X_ONLY, KeystrokeBackend::xtest,
                     FocusedAppBackend::x11_active_window, "keystrokes: XTest;"},
        KeysAndFocus{"X11IgnoresSwaySocket", env({}, "x11", {}, ":0", "sway", "/run/sway.sock"), VIRTUAL_KEYBOARD_AND_X,
                     KeystrokeBackend::xtest, FocusedAppBackend::x11_active_window, "focused app: X11 active window"},
        KeysAndFocus{"SwayNative", env({}, "wayland", "wayland-1", {}, "sway", "/run/sway.sock"), WLROOTS,
                     KeystrokeBackend::virtual_keyboard, FocusedAppBackend::sway_ipc,
                     "keystrokes: virtual keyboard (zwp_virtual_keyboard_v1); clipboard: data control "
                     "(zwlr_data_control_manager_v1); focused app: Sway IPC"},
        KeysAndFocus{"WithoutDataControlTheToolkitKeepsTheClipboard",
                     env({}, "wayland", "wayland-1", {}, "sway", "/run/sway.sock"), VIRTUAL_KEYBOARD,
                     KeystrokeBackend::virtual_keyboard, FocusedAppBackend::sway_ipc,
                     "clipboard: none (no data control and no X server);"},
        KeysAndFocus{"WithoutDataControlXWaylandCarriesTheClipboard",
                     env({}, "wayland", "wayland-1", ":0", "sway", "/run/sway.sock"), VIRTUAL_KEYBOARD_AND_X,
                     KeystrokeBackend::virtual_keyboard, FocusedAppBackend::sway_ipc, "clipboard: Qt (XWayland);"},
        KeysAndFocus{"X11KeepsTheToolkitClipboardWhateverTheCompositorOffers",
                     env({}, "x11", {}, ":0", "sway", "/run/sway.sock"), WLROOTS, KeystrokeBackend::xtest,
                     FocusedAppBackend::x11_active_window, "clipboard: Qt (X11);"},
        KeysAndFocus{"SwayWithXWaylandStillTypesThroughTheCompositor",
                     env({}, "wayland", "wayland-1", ":0", "sway", "/run/sway.sock"), VIRTUAL_KEYBOARD_AND_X,
                     KeystrokeBackend::virtual_keyboard, FocusedAppBackend::sway_ipc, "focused app: Sway IPC"},
        KeysAndFocus{"Hyprland", hyprland(), VIRTUAL_KEYBOARD, KeystrokeBackend::virtual_keyboard,
                     FocusedAppBackend::hyprland_ipc, "focused app: Hyprland IPC"},
        KeysAndFocus{"OtherWlrootsWithoutIpcFallsBackToXWayland", env({}, "wayland", "wayland-1", ":0", "river"),
                     VIRTUAL_KEYBOARD_AND_X, KeystrokeBackend::virtual_keyboard, FocusedAppBackend::x11_active_window,
                     "focused app: X11 active window through XWayland"},
        KeysAndFocus{"OtherWlrootsAsksItsListOfWindows", env({}, "wayland", "wayland-1", {}, "river"),
                     WLROOTS_WITH_TOPLEVELS, KeystrokeBackend::virtual_keyboard, FocusedAppBackend::foreign_toplevel,
                     "focused app: wlr foreign-toplevel"},
        KeysAndFocus{"TheListOfWindowsGoesBeforeXWayland", env({}, "wayland", "wayland-1", ":0", "labwc:wlroots"),
                     WLROOTS_WITH_TOPLEVELS_AND_X, KeystrokeBackend::virtual_keyboard,
                     FocusedAppBackend::foreign_toplevel, "focused app: wlr foreign-toplevel"},
        KeysAndFocus{"SwayKeepsItsIpcBesideTheListOfWindows", env({}, "wayland", "wayland-1", ":0", "sway", "/run/sway.sock"),
                     WLROOTS_WITH_TOPLEVELS_AND_X, KeystrokeBackend::virtual_keyboard, FocusedAppBackend::sway_ipc,
                     "focused app: Sway IPC"},
        KeysAndFocus{"HyprlandKeepsItsIpcBesideTheListOfWindows", hyprland(), WLROOTS_WITH_TOPLEVELS,
                     KeystrokeBackend::virtual_keyboard, FocusedAppBackend::hyprland_ipc, "focused app: Hyprland IPC"},
        KeysAndFocus{"X11IgnoresTheListOfWindows", env({}, "x11", {}, ":0", "river"), WLROOTS_WITH_TOPLEVELS_AND_X,
                     KeystrokeBackend::xtest, FocusedAppBackend::x11_active_window, "focused app: X11 active window"},
        KeysAndFocus{"GnomeWithXWaylandOnly", env({}, "wayland", "wayland-0", ":0", "GNOME"), X_ONLY,
                     KeystrokeBackend::xtest, FocusedAppBackend::x11_active_window,
                     "keystrokes: XTest through XWayland (XWayland windows only)"},
        KeysAndFocus{"BareCompositorHasNothing", env({}, "wayland", "wayland-1", {}, "weston"), NOTHING,
                     KeystrokeBackend::none, FocusedAppBackend::none, "keystrokes: none; clipboard: none (no data control and no X server); focused app: none"}),
    [](const ::testing::TestParamInfo<KeysAndFocus>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillory
