// Launch at login on a disk that fills up half-way through the write: the setting must
// read as it was, never as on because a partial file exists.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/lifecycle/autostart_entry.h"
#include "core/lifecycle/launch_agent.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

// Runs `work` in a child process whose files may not grow past `max_file_bytes` (writes
// beyond it fail with EFBIG, as on a full disk). Returns whether `work` threw.
bool throws_with_file_size_limit(rlim_t max_file_bytes, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{max_file_bytes, max_file_bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        try {
            work();
        } catch (const std::exception&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended with a signal";
    const int code = WEXITSTATUS(status);
    EXPECT_NE(code, 3) << "setrlimit failed";
    return code == 1;
}

struct Form {
    std::string name;
    std::function<std::unique_ptr<LaunchAtLogin>(const ScratchDir&)> make;
    std::function<std::filesystem::path(const ScratchDir&)> file;
};

std::ostream& operator<<(std::ostream& os, const Form& form) { return os << form.name; }

class FullDisk : public testing::TestWithParam<Form> {
protected:
    ScratchDir dir;
    std::unique_ptr<LaunchAtLogin> setting = GetParam().make(dir);
    std::filesystem::path file = GetParam().file(dir);
};

TEST_P(FullDisk, TurningOnFailsAndTheSettingStaysOff) {
    EXPECT_TRUE(throws_with_file_size_limit(40, [&] { setting->set_launch_at_login(true); }));
    EXPECT_FALSE(setting->is_launch_at_login_enabled());
    EXPECT_TRUE(std::filesystem::is_empty(file.parent_path())) << "a temporary file was left behind";
}

TEST_P(FullDisk, RewritingKeepsTheWholeEarlierFile) {
    const std::string earlier = "an earlier entry, complete\n";
    std::filesystem::create_directories(file.parent_path());
    write_file(file, earlier);
    EXPECT_TRUE(throws_with_file_size_limit(40, [&] { setting->set_launch_at_login(true); }));
    EXPECT_EQ(read_file(file), earlier);
}

TEST_P(FullDisk, EnoughRoomWritesTheWholeFile) {
    EXPECT_FALSE(throws_with_file_size_limit(1 << 20, [&] { setting->set_launch_at_login(true); }));
    EXPECT_TRUE(setting->is_launch_at_login_enabled());
    EXPECT_GT(read_file(file).size(), 40u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FullDisk,
    testing::Values(
        Form{"AutostartEntry",
             [](const ScratchDir& d) {
                 return std::make_unique<AutostartEntry>(d / "autostart", "com.example.Dictation",
                                                         "/opt/quillory/bin/quillory");
             },
             [](const ScratchDir& d) { return d / "autostart" / "com.example.Dictation.desktop"; }},
        Form{"LaunchAgent",
             [](const ScratchDir& d) { return std::make_unique<LaunchAgent>(d.path(), "com.example.Dictation"); },
             [](const ScratchDir& d) { return d / "Library/LaunchAgents/com.example.Dictation.plist"; }}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillory
