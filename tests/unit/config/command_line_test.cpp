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
        EXPECT_EQ(answer->text.rfind("Usage: quillory ", 0), 0u) << answer->text;
        for (const char* part : {"--version", "--help", "QUILLORY_VAD_THRESHOLD", "QUILLORY_SILENCE_MS"}) {
            EXPECT_NE(answer->text.find(part), std::string::npos) << part;
        }
        EXPECT_EQ(answer->text.back(), '\n');
    }
}

TEST(CommandLine, TheFirstAnsweringArgumentWins) {
    EXPECT_EQ(answer_command_line({"--help", "--version"})->text.rfind("Usage:", 0), 0u);
    EXPECT_EQ(answer_command_line({"-platform", "offscreen", "--version"})->text.rfind("Quillory ", 0), 0u);
}

TEST(CommandLine, OtherArgumentsStartTheApp) {
    const std::vector<std::vector<std::string>> starts = {
        {}, {"-platform", "offscreen"}, {"--versions"}, {"help"}, {"-vh"}, {""}};
    for (const auto& arguments : starts) {
        EXPECT_FALSE(answer_command_line(arguments).has_value()) << (arguments.empty() ? "(none)" : arguments[0]);
    }
}

}  // namespace
}  // namespace quillory
