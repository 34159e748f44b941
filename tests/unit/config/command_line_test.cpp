/*
 * Checks how the program's arguments are turned into one of three outcomes: a text to print with
 * an exit status, a control action with its mode, or neither, which starts the app.
 * read_command_line gives the full result, while answer_command_line gives just the answer, if
 * there is one. Refusals are answers too, told apart by status 2.
 */
#include "core/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

TEST(CommandLine, VersionNamesTheProductAndTheBuildsVersion) {
    for (const std::string flag : {"--version", "-v"}) {
        const auto answer = answer_command_line({flag});
        ASSERT_TRUE(answer.has_value()) << flag;
        EXPECT_EQ(answer->exit_status, 0);
        EXPECT_EQ(answer->text, std::string("Quillory ") + QUILLORY_TEST_APP_VERSION + "\n");
    }
}

TEST(CommandLine, HelpShowsUsageOptionsAndTheTuningVariables) {
    for (const std::string flag : {"--help", "-h"}) {
        const auto answer = answer_command_line({flag});
        ASSERT_TRUE(answer.has_value()) << flag;
        EXPECT_EQ(answer->exit_status, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(answer->text.rfind("Usage: quillory ", 0), 0u) << answer->text;
        for (const char* part : {"--version", "--help", "QUILLORY_VAD_THRESHOLD", "QUILLORY_SILENCE_MS"}) {
            EXPECT_NE(answer->text.find(part), std::string::npos) << part;
        }
        EXPECT_EQ(answer->text.back(), '\n');
    }
}

TEST(CommandLine, TheFirstAnsweringArgumentWins) {
    EXPECT_EQ(answer_command_line({"--help", "--version"})->text.rfind("Usage:", 0), 0u);
    // The toolkit option is passed over together with its value, so offscreen is not taken for an
    // unknown argument.
    EXPECT_EQ(answer_command_line({"-platform", "offscreen", "--version"})->text.rfind("Quillory ", 0), 0u);
}

TEST(CommandLine, NoArgumentsAndTheToolkitsOwnOptionsStartTheApp) {
    const std::vector<std::vector<std::string>> starts = {
        {}, {"-platform", "offscreen"}, {"--platform", "wayland"}, {"-style", "Fusion", "-reverse"}};
    for (const auto& arguments : starts) {
        const CommandLine line = read_command_line(arguments);
        // The first row is empty and has no arguments[0] to print.
        EXPECT_FALSE(line.answer.has_value()) << (arguments.empty() ? "(none)" : arguments[0]);
        EXPECT_FALSE(line.control.has_value());
    }
}

TEST(CommandLine, UnknownArgumentsAreRefusedWithTheUsageLineAndStatusTwo) {
    // Matching is exact: no longer spellings, no joined short flags, no capitals in a mode. A
    // control option needs a known mode after it, cannot be combined with a second one, and allows
    // nothing unknown behind it. A toolkit option that takes a value is refused without one.
    const std::vector<std::vector<std::string>> refused = {
        {"--versions"}, {"help"}, {"-vh"}, {""}, {"--press"}, {"--press", "shout"}, {"--toggle", "Dictate"},
        {"--press", "dictate", "--release", "dictate"}, {"-platform"}, {"--press", "dictate", "extra"}};
    for (const auto& arguments : refused) {
        const auto answer = answer_command_line(arguments);
        ASSERT_TRUE(answer.has_value()) << arguments[0];
        EXPECT_EQ(answer->exit_status, 2) << arguments[0];
        EXPECT_EQ(answer->text.rfind("quillory: ", 0), 0u) << answer->text;
        // The newline in the searched text pins the usage line to the start of a line.
        EXPECT_NE(answer->text.find("\n" + usage_line()), std::string::npos) << answer->text;
    }
}

TEST(CommandLine, ControlCommandsNameTheirActionAndMode) {
    struct Case {
        std::vector<std::string> arguments;
        ModeEvent::Action action;
        HotkeyMode mode;
    };
    const std::vector<Case> cases = {
        {{"--press", "dictate"}, ModeEvent::Action::press, HotkeyMode::dictate},
        {{"--release", "command"}, ModeEvent::Action::release, HotkeyMode::command},
        {{"--toggle", "friendly"}, ModeEvent::Action::toggle, HotkeyMode::friendly},
        {{"-platform", "offscreen", "--press", "friendly"}, ModeEvent::Action::press, HotkeyMode::friendly},
    };
    for (const Case& c : cases) {
        const CommandLine line = read_command_line(c.arguments);
        EXPECT_FALSE(line.answer.has_value()) << c.arguments[0];
        ASSERT_TRUE(line.control.has_value()) << c.arguments[0];
        EXPECT_EQ(line.control->action, c.action) << c.arguments[0];
        EXPECT_EQ(line.control->mode, c.mode) << c.arguments[0];
    }
    // A request for help wins even after a complete control command.
    EXPECT_EQ(answer_command_line({"--press", "dictate", "--help"})->exit_status, 0);
}

}  // namespace
}  // namespace quillory
