/*
 * Checks how the program is set to start at login. On Linux this is a desktop entry in the
 * autostart folder, and the file's presence is the setting: turning it on writes the file, turning
 * it off removes it. The tests work on real files in a scratch folder and compare the text
 * written, including how the program's path is quoted in the Exec line. The last test checks that
 * the platform in the configuration selects between this form and the macOS launch agent.
 */
#include "core/lifecycle/autostart_entry.h"

#include <gtest/gtest.h>

#include "core/app/config.h"
#include "core/lifecycle/launch_agent.h"
#include "core/lifecycle/launch_at_login.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::read_file;

class Autostart : public testing::Test {
protected:
    // Declared first because the paths below are built from it during initialisation. The
    // autostart folder is not created here, so turning the setting on has to create it.
    test::ScratchDir dir;
    std::filesystem::path autostart = dir / "config" / "autostart";
    AutostartEntry entry{autostart, "com.example.Dictation", "/opt/quillory/bin/quillory"};
    std::filesystem::path file = autostart / "com.example.Dictation.desktop";
};

TEST_F(Autostart, TurningOnWritesADesktopEntryThatStartsTheProgram) {
    EXPECT_FALSE(entry.is_launch_at_login_enabled());
    entry.set_launch_at_login(true);
    EXPECT_TRUE(entry.is_launch_at_login_enabled());
    EXPECT_EQ(read_file(file),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Quillory\n"
              "Comment=Hold-to-talk dictation\n"
              "Exec=\"/opt/quillory/bin/quillory\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST_F(Autostart, TurningOffRemovesItAndAgainIsNoError) {
    entry.set_launch_at_login(true);
    entry.set_launch_at_login(false);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Removing an entry that is already gone must succeed, so a caller can turn the setting off
    // without asking for its state first.
    EXPECT_NO_THROW(entry.set_launch_at_login(false));
    EXPECT_FALSE(entry.is_launch_at_login_enabled());
}

TEST_F(Autostart, AFolderInTheEntrysPlaceReadsAsOffAndErrorsPropagate) {
    // Makes a folder with the entry's own file name. Reading the setting must not take it for an
    // entry, and writing over it has to fail loudly instead of seeming to work.
    std::filesystem::create_directories(file);
    EXPECT_FALSE(entry.is_launch_at_login_enabled());
    EXPECT_THROW(entry.set_launch_at_login(true), std::filesystem::filesystem_error);
}

struct ExecCase {
    std::string name;
    std::string program;
    std::string exec_line;
};

class ExecQuoting : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuoting, ProgramIsOneQuotedArgument) {
    const std::string text = AutostartEntry::entry_content(GetParam().program);
    // The newlines on both sides make this match the whole Exec line, so extra text after the
    // closing quote would fail.
    EXPECT_NE(text.find("\nExec=" + GetParam().exec_line + "\n"), std::string::npos) << text;
}

// Escaping happens twice: once for the quoted argument and once for the desktop entry's string
// value. A quote, dollar sign or backtick gets a backslash that is then doubled, and a backslash
// becomes two and then four. A percent sign is doubled because a single one starts a field code in
// Exec; a space needs nothing beyond the quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecQuoting,
    testing::Values(ExecCase{"space", "/home/ada/My Apps/quillory", "\"/home/ada/My Apps/quillory\""},
                    ExecCase{"quote_dollar_backtick", "/x/a\"b$c`d", "\"/x/a\\\\\"b\\\\$c\\\\`d\""},
                    ExecCase{"backslash_becomes_four", "/x/a\\b", "\"/x/a\\\\\\\\b\""},
                    ExecCase{"percent_doubled", "/x/100%", "\"/x/100%%\""}),
    [](const auto& param) { return param.param.name; });

TEST(LaunchAtLoginChoice, EachPlatformGetsItsOwnForm) {
    const test::ScratchDir dir;
    Config config;
    config.APP_ID = "com.example.Dictation";
    config.HOME_DIR = dir.path();
    config.AUTOSTART_DIR = dir / ".config/autostart";
    config.EXECUTABLE_PATH = "/usr/bin/quillory";

    config.platform = Platform::macos;
    make_launch_at_login(config)->set_launch_at_login(true);
    EXPECT_TRUE(std::filesystem::exists(dir / "Library/LaunchAgents/com.example.Dictation.plist"));
    // The macOS form must leave the Linux autostart folder alone, although the configuration names
    // one.
    EXPECT_FALSE(std::filesystem::exists(dir / ".config"));

    config.platform = Platform::linux_desktop;
    const auto linux_form = make_launch_at_login(config);
    // The launch agent written above is still there, yet the Linux form reads as off, because each
    // form looks only at its own file.
    EXPECT_FALSE(linux_form->is_launch_at_login_enabled());
    linux_form->set_launch_at_login(true);
    EXPECT_NE(read_file(dir / ".config/autostart/com.example.Dictation.desktop").find("Exec=\"/usr/bin/quillory\""),
              std::string::npos);
}

}  // namespace
}  // namespace quillory
