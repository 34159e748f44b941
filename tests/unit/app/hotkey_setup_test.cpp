// The "Hotkey Setup" submenu: what a desktop without a working hotkey path needs of the user.
#include <optional>

#include "core/app/menu/hotkey_setup.h"
#include "fakes/fake_hotkey_paths.h"
#include "menu_fixture.h"

namespace quillory::test {
namespace {

using Titles = std::vector<std::string>;

class HotkeySetupMenu : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        const auto base = customize;
        customize = [this, base](AppDependencies& deps) {
            base(deps);
            deps.hotkey_paths = paths;
            deps.program_name = "quillory";
            deps.stores.get_keyboard_device_reader = [this] { return preferences->get_keyboard_device_reader(); };
            deps.stores.set_keyboard_device_reader = [this](bool on) { preferences->set_keyboard_device_reader(on); };
        };
    }
    // What the menu shows: the visible entries of the submenu, none when it is hidden.
    Titles shown() const {
        const MenuItem& setup = item("hotkey_setup");
        return setup.visible ? titles(setup.children) : Titles{};
    }

    std::shared_ptr<FakeHotkeyPaths> paths = std::make_shared<FakeHotkeyPaths>();
};

TEST(HotkeySetupEntries, FollowWhatThePathsReport) {
    struct Case {
        const char* name;
        HotkeyPaths::Status status;
        bool reader_on;
        Titles expected;
    };
    HotkeyPaths::Status sway;
    sway.bindings = BindingsSyntax::sway;
    HotkeyPaths::Status hyprland;
    hyprland.bindings = BindingsSyntax::hyprland;
    HotkeyPaths::Status declined;
    declined.can_bind_again = true;
    HotkeyPaths::Status nothing_here;
    nothing_here.device_reader_offered = true;
    const std::string reader = "Read the Keyboard Device Directly";
    const std::string says = "Reads every key from /dev/input; needs the input group";
    const std::vector<Case> cases = {
        {"a working portal", {}, false, {}},
        {"Sway", sway, false, {"Copy Sway Bindings"}},
        {"Hyprland", hyprland, false, {"Copy Hyprland Bindings"}},
        {"a declined dialog", declined, false, {"Bind Shortcuts Again"}},
        {"neither portal nor bindings", nothing_here, false, {reader, says}},
        {"the reader left on where a portal now works", {}, true, {reader, says}},
    };
    for (const Case& c : cases) {
        const auto entries = hotkey_setup_entries(c.status, c.reader_on, HotkeySetupActions{[] {}, [] {}, [] {}});
        Titles titles;
        for (const MenuItem& entry : entries) titles.push_back(entry.kind == MenuItem::Kind::separator ? "---" : entry.title);
        EXPECT_EQ(titles, c.expected) << c.name;
        for (const MenuItem& entry : entries) {
            if (entry.title == reader) {
                EXPECT_TRUE(entry.checkable && entry.checked == c.reader_on) << c.name;
            }
            if (entry.title == says) {
                EXPECT_FALSE(entry.action) << "the explanation is a label";
            }
        }
    }
}

TEST_F(HotkeySetupMenu, IsHiddenWithoutAnythingToDoAndFollowsTheStatus) {
    build();
    EXPECT_EQ(shown(), Titles{});
    paths->current.can_bind_again = true;
    paths->current.bound_trigger = std::nullopt;
    app->hotkey_paths_changed();
    EXPECT_EQ(shown(), Titles{"Bind Shortcuts Again"});
    choose("bind_again");
    EXPECT_EQ(paths->binds_again, 1);
    // Bound at last: the item goes, and the recording item names what the desktop bound.
    paths->current.can_bind_again = false;
    paths->current.bound_trigger = "Ctrl+Menu";
    app->hotkey_paths_changed();
    EXPECT_EQ(shown(), Titles{});
    EXPECT_EQ(record_title(), "Start Recording  (Ctrl+Menu)");
    // The desktop's settings changed the trigger.
    paths->current.bound_trigger = "F9";
    app->hotkey_paths_changed();
    EXPECT_EQ(record_title(), "Start Recording  (F9)");
}

TEST_F(HotkeySetupMenu, CopiesTheBindingsOfTheSavedHotkeyAndSaysWhereTheyGo) {
    preferences->set_hotkey("alt_r");
    paths->current.bindings = BindingsSyntax::sway;
    build();
    ASSERT_EQ(shown(), Titles{"Copy Sway Bindings"});
    choose("copy_bindings");
    ASSERT_EQ(insertion->clipboard.size(), 1u);
    EXPECT_EQ(insertion->clipboard.back(), compositor_bindings(BindingsSyntax::sway, "alt_r", "quillory"));
    const auto told = desktop->notifications();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().subtitle, "Bindings Copied");
    EXPECT_EQ(told.back().message, "Paste them into your Sway configuration and reload it; then hold Alt_R to dictate.");
}

TEST_F(HotkeySetupMenu, BindingsThatCannotBeCopiedAreShownInsteadOfSaidToBeCopied) {
    paths->current.bindings = BindingsSyntax::hyprland;
    customize = [base = customize](AppDependencies& deps) {
        base(deps);
        deps.insertion = std::make_shared<NullTextInsertion>();  // no clipboard in this session
    };
    build();
    choose("copy_bindings");
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0].first, "Hyprland Bindings");
    EXPECT_NE(desktop->alerts[0].second.find(compositor_bindings(BindingsSyntax::hyprland, "globe", "quillory")),
              std::string::npos)
        << desktop->alerts[0].second;
    for (const auto& told : desktop->notifications()) EXPECT_NE(told.subtitle, "Bindings Copied");
}

TEST_F(HotkeySetupMenu, ASessionWhoseClipboardStaysOursShowsTheBindingsThoughItReadsThemBack) {
    // A Wayland session: the toolkit reads its own write back, yet no other app would see it.
    paths->current.bindings = BindingsSyntax::sway;
    paths->current.clipboard_reaches_other_apps = false;
    build();
    choose("copy_bindings");
    EXPECT_TRUE(insertion->clipboard.empty()) << "the user's clipboard is left as it was";
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0].first, "Sway Bindings");
    for (const auto& told : desktop->notifications()) EXPECT_NE(told.subtitle, "Bindings Copied");
}

TEST_F(HotkeySetupMenu, TheDeviceReaderIsOffUntilChosenAndItsListenerIsBuiltAnew) {
    paths->current.device_reader_offered = true;
    build();
    EXPECT_FALSE(item("device_reader").checked);
    const std::size_t listeners_before = built_listeners.size();

    choose("device_reader");
    EXPECT_TRUE(preferences->get_keyboard_device_reader());
    EXPECT_EQ(paths->device_reader_calls, std::vector<bool>{true});
    EXPECT_TRUE(item("device_reader").checked);
    ASSERT_EQ(built_listeners.size(), listeners_before + 1) << "the listener reads the devices only once rebuilt";
    EXPECT_EQ(built_listeners.back()->hotkey, "globe");
    EXPECT_EQ(built_listeners.back()->starts.load(), 1);
    EXPECT_EQ(desktop->notifications().back().subtitle, "Reading the Keyboard Device");

    choose("device_reader");
    EXPECT_FALSE(preferences->get_keyboard_device_reader());
    EXPECT_EQ(paths->device_reader_calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(item("device_reader").checked);
}

}  // namespace
}  // namespace quillory::test
