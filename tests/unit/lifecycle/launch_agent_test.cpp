#include "core/lifecycle/launch_agent.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::read_file;

constexpr const char* kExpectedPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\"\n"
    "  \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "    <key>Label</key>\n"
    "    <string>com.example.Dictation</string>\n"
    "    <key>ProgramArguments</key>\n"
    "    <array>\n"
    "        <string>open</string>\n"
    "        <string>-a</string>\n"
    "        <string>Quillory</string>\n"
    "    </array>\n"
    "    <key>RunAtLoad</key>\n"
    "    <true/>\n"
    "</dict>\n"
    "</plist>\n";

class LaunchAgentTest : public testing::Test {
protected:
    test::ScratchDir home;
    LaunchAgent agent{home.path(), "com.example.Dictation"};
    std::filesystem::path plist = home / "Library/LaunchAgents/com.example.Dictation.plist";
};

TEST_F(LaunchAgentTest, PathIsNamedAfterTheLabelUnderTheHomesLaunchAgents) {
    EXPECT_EQ(agent.PLIST_PATH, plist);
}

TEST_F(LaunchAgentTest, TurningOnCreatesTheFoldersAndTheExactText) {
    EXPECT_FALSE(agent.is_launch_at_login_enabled());
    agent.set_launch_at_login(true);
    EXPECT_TRUE(agent.is_launch_at_login_enabled());
    EXPECT_EQ(read_file(plist), kExpectedPlist);
    EXPECT_EQ(agent.PLIST_CONTENT, kExpectedPlist);
}

TEST_F(LaunchAgentTest, OnTwiceLeavesOneFileAndOffTwiceIsNoError) {
    agent.set_launch_at_login(true);
    agent.set_launch_at_login(true);
    EXPECT_EQ(read_file(plist), kExpectedPlist);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(plist.parent_path()), {}), 1);

    agent.set_launch_at_login(false);
    EXPECT_FALSE(agent.is_launch_at_login_enabled());
    EXPECT_FALSE(std::filesystem::exists(plist));
    EXPECT_NO_THROW(agent.set_launch_at_login(false));
}

TEST_F(LaunchAgentTest, AnyFileThereReadsAsOnAndIsReplacedWhenTurnedOn) {
    test::write_file(plist, "written by someone else");
    EXPECT_TRUE(agent.is_launch_at_login_enabled());
    agent.set_launch_at_login(true);
    EXPECT_EQ(read_file(plist), kExpectedPlist);
}

TEST_F(LaunchAgentTest, AFolderInThePlistsPlaceReadsAsOffAndErrorsPropagate) {
    std::filesystem::create_directories(plist);
    EXPECT_FALSE(agent.is_launch_at_login_enabled());
    EXPECT_THROW(agent.set_launch_at_login(true), std::filesystem::filesystem_error);
    EXPECT_THROW(agent.set_launch_at_login(false), std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::is_directory(plist));  // an empty folder is not deleted either
}

TEST_F(LaunchAgentTest, AFileInTheFoldersPlacePropagates) {
    test::write_file(home / "Library/LaunchAgents", "not a folder");
    EXPECT_THROW(agent.set_launch_at_login(true), std::filesystem::filesystem_error);
}

TEST(LaunchAgentText, LabelIsEscapedForXml) {
    const std::string text = LaunchAgent::plist_content("a&b<c>");
    EXPECT_NE(text.find("<string>a&amp;b&lt;c&gt;</string>"), std::string::npos) << text;
}

}  // namespace
}  // namespace quillory
