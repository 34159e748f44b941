#include <set>

#include "app_fixture.h"

namespace quillory::test {
namespace {

using Kind = ControllerEvent::Kind;

// Which asset files exist in a case.
struct AssetCase {
    std::string name;
    std::set<std::string> present;
};

std::vector<AssetCase> asset_cases() {
    std::vector<AssetCase> cases{{"all_assets", {}}, {"no_assets", {}}};
    for (const auto& file : all_asset_files()) cases[0].present.insert(file);
    for (const auto& missing : all_asset_files()) {
        AssetCase c{"without_" + missing.substr(0, missing.find('.')), {}};
        for (const auto& file : all_asset_files()) {
            if (file != missing) c.present.insert(file);
        }
        cases.push_back(c);
    }
    return cases;
}

class Appearance : public AppFixture, public ::testing::WithParamInterface<AssetCase> {
protected:
    bool has(const std::string& file) const { return GetParam().present.count(file) > 0; }

    // The status item must show the image when it exists, else the text title.
    void expect_status(const std::string& icon, const std::string& title) {
        if (has(icon)) {
            EXPECT_EQ(desktop->status.image, asset(icon)) << "expected image " << icon;
        } else {
            EXPECT_EQ(desktop->status.title, title) << "expected title " << title;
        }
    }
    std::string sound(const std::string& file, const std::string& system_name) const {
        return has(file) ? asset(file).string() : "system:" + system_name;
    }
    void expect_last_sound(const std::string& expected) {
        const auto sounds = system->sounds();
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.back(), expected);
    }
    void expect_idle() {
        expect_status("icon_white.png", "QY");
        EXPECT_EQ(record_title(), "Start Recording  (\U0001F310 Globe)");
        EXPECT_FALSE(overlay->is_visible());
    }
};

TEST_P(Appearance, EveryStateShowsItsIconTitleAndSound) {
    for (const auto& file : GetParam().present) add_asset(file);
    build();
    expect_idle();

    post_and_drain(Kind::start_recording);
    expect_status("icon_blue.png", "QY*");
    EXPECT_EQ(record_title(), "Stop Recording");
    expect_last_sound(sound("sound_start.mp3", "Tink"));
    ASSERT_EQ(overlay->shown.size(), 1u);
    EXPECT_FALSE(overlay->shown[0].color.has_value());
    EXPECT_EQ(hint_island->hides, 1);

    post_and_drain(Kind::stop_recording);
    expect_idle();
    expect_last_sound(sound("sound_stop.mp3", "Pop"));

    post_and_drain(Kind::start_command_recording);
    expect_status("icon_green.png", "QY?");
    EXPECT_EQ(record_title(), "Recording Command...");
    expect_last_sound("system:Submarine");
    ASSERT_EQ(overlay->shown.size(), 2u);
    EXPECT_EQ(overlay->shown[1].color, COLOR_GREEN);
    EXPECT_EQ(overlay->shown[1].icon, "icon_green.png");
    EXPECT_EQ(hint_island->hides, 1);  // a command start leaves the hint alone

    post_and_drain(Kind::stop_command_recording);
    expect_idle();
    expect_last_sound(sound("sound_stop.mp3", "Pop"));

    post_and_drain(Kind::start_friendly_recording);
    expect_status("icon_blue.png", "QY~");
    EXPECT_EQ(record_title(), "Recording (Friendly)...");
    expect_last_sound("system:Purr");

    post_and_drain(Kind::stop_friendly_recording);
    expect_idle();
    // One sound per start and per stop; completion plays none.
    EXPECT_EQ(system->sounds().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutEachAsset, Appearance, ::testing::ValuesIn(asset_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

class AppearanceChanges : public AppFixture {};

TEST_F(AppearanceChanges, AssetsAreCheckedAtEveryChange) {
    build();
    EXPECT_EQ(desktop->status.title, "QY");
    add_all_assets();  // the files appear while the app runs
    post_and_drain(Kind::start_recording);
    EXPECT_EQ(desktop->status.image, asset("icon_blue.png"));
    std::filesystem::remove(asset("icon_white.png"));
    std::filesystem::remove(asset("sound_stop.mp3"));
    post_and_drain(Kind::stop_recording);
    EXPECT_EQ(desktop->status.title, "QY");
    EXPECT_EQ(system->sounds().back(), "system:Pop");
}

TEST_F(AppearanceChanges, RecordItemUsesTheSavedHotkeyLabel) {
    saved_hotkey = "alt_r";
    build();
    EXPECT_EQ(record_title(), "Start Recording  (Right Alt)");
    ASSERT_FALSE(desktop->menu.items.empty());
    EXPECT_EQ(desktop->menu.items.back().kind, MenuItem::Kind::quit);
}

}  // namespace
}  // namespace quillory::test
