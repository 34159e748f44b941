/*
 * Checks how Config::for_platform derives settings and paths from three inputs: the platform, a
 * lookup for environment variables and the path of the executable. Since these are passed in, the
 * Linux and macOS layouts can both be tested on one machine without changing the real environment.
 * Unusable numbers and server addresses throw a ConfigError that names the variable, while unset
 * ones give defaults. The run mode, and with it the resource folder, follows from where the
 * executable lies.
 */
#include "core/app/config.h"
#include "build_paths.h"

#include <gtest/gtest.h>

#include <map>

#include "support/scratch_dir.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

// An environment given as a table; a variable absent from it is unset.
Config::Getenv environment(std::map<std::string, std::string> variables) {
    // The table is moved into the returned function, which can therefore outlive this call. An
    // empty value is returned as set, not as absent: the cases with empty numbers depend on that
    // difference.
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// The default executable lies in no bin folder and need not exist, so tests that do not care about
// the run mode can leave it out. Malformed variables make this throw ConfigError.
Config linux_config(std::map<std::string, std::string> variables,
                    const fs::path& executable = "/nowhere/build/quillory") {
    return Config::for_platform(Platform::linux_desktop, environment(std::move(variables)), executable);
}

TEST(ConfigDefaults, UnsetVariablesGiveTheDefaults) {
    // HOME is given so that the result does not depend on the account running the test.
    const Config config = linux_config({{"HOME", "/home/ada"}});
    EXPECT_DOUBLE_EQ(config.VAD_THRESHOLD, 0.5);
    EXPECT_EQ(config.SILENCE_THRESHOLD_MS, 1500);
    EXPECT_EQ(config.SAMPLE_RATE, 16000);
    EXPECT_TRUE(config.DEFAULT_CLEANUP);
    // A fixed text: a new version number has to be entered here as well.
    EXPECT_EQ(config.APP_VERSION, "1.0.4");
    EXPECT_FALSE(config.APP_ID.empty());
    // back() on an empty string is undefined, hence the fatal check first.
    ASSERT_FALSE(config.GROQ_API_URL.empty());
    EXPECT_NE(config.GROQ_API_URL.back(), '/');
    EXPECT_FALSE(config.UPDATES_URL.empty());
    EXPECT_FALSE(config.VAD_MODEL_URL.empty());
}

struct NumberCase {
    std::string name;
    std::string threshold;
    std::string silence;
    double expected_threshold;
    int expected_silence;
};

class WellFormedNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(WellFormedNumbers, AreRead) {
    const auto& c = GetParam();
    const Config config = linux_config(
        {{"HOME", "/home/ada"}, {"QUILLORY_VAD_THRESHOLD", c.threshold}, {"QUILLORY_SILENCE_MS", c.silence}});
    EXPECT_DOUBLE_EQ(config.VAD_THRESHOLD, c.expected_threshold);
    EXPECT_EQ(config.SILENCE_THRESHOLD_MS, c.expected_silence);
}

// A leading plus sign is taken, 007 reads as decimal 7, and a bare 1 or .25 is a valid threshold.
// The silence of -1 shows that a negative whole number is read as it stands.
INSTANTIATE_TEST_SUITE_P(
    Table, WellFormedNumbers,
    testing::Values(NumberCase{"plain", "0.7", "800", 0.7, 800},
                    NumberCase{"whole_threshold", "1", "0", 1.0, 0},
                    NumberCase{"leading_point", ".25", "+2000", 0.25, 2000},
                    NumberCase{"exponent", "5e-1", "-1", 0.5, -1},
                    NumberCase{"signs", "+0.3", "007", 0.3, 7}),
    [](const auto& param) { return param.param.name; });

struct MalformedCase {
    std::string name;
    std::string variable;
    std::string value;
};

// Each row sets one variable besides HOME, so the error can come only from that one. The value
// 99999999999 consists of digits alone yet is refused, being beyond the range of a 32-bit int.
class MalformedNumbers : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedNumbers, FailNamingTheVariableAndTheOffendingText) {
    const auto& c = GetParam();
    try {
        linux_config({{"HOME", "/home/ada"}, {c.variable, c.value}});
        FAIL() << "expected ConfigError for '" << c.value << "'";
    } catch (const ConfigError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(c.variable), std::string::npos) << message;
        // The quotes are part of the search, so an empty value must show up as '' in the message.
        EXPECT_NE(message.find("'" + c.value + "'"), std::string::npos) << message;
    }
}

// Strict on purpose: the whole text must be the number, so white space, trailing letters,
// non-finite values and a decimal point in the whole number are all reported.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedNumbers,
    testing::Values(MalformedCase{"threshold_letters", "QUILLORY_VAD_THRESHOLD", "abc"},
                    MalformedCase{"threshold_empty", "QUILLORY_VAD_THRESHOLD", ""},
                    MalformedCase{"threshold_leading_space", "QUILLORY_VAD_THRESHOLD", "  0.7"},
                    MalformedCase{"threshold_trailing_letters", "QUILLORY_VAD_THRESHOLD", "0.7x"},
                    MalformedCase{"threshold_comma_decimal", "QUILLORY_VAD_THRESHOLD", "0,7"},
                    MalformedCase{"threshold_infinite", "QUILLORY_VAD_THRESHOLD", "inf"},
                    MalformedCase{"threshold_not_a_number", "QUILLORY_VAD_THRESHOLD", "nan"},
                    MalformedCase{"threshold_double_sign", "QUILLORY_VAD_THRESHOLD", "+-0.5"},
                    MalformedCase{"silence_decimal_point", "QUILLORY_SILENCE_MS", "1.5"},
                    MalformedCase{"silence_empty", "QUILLORY_SILENCE_MS", ""},
                    MalformedCase{"silence_letters", "QUILLORY_SILENCE_MS", "fast"},
                    MalformedCase{"silence_exponent", "QUILLORY_SILENCE_MS", "1e3"},
                    MalformedCase{"silence_trailing_space", "QUILLORY_SILENCE_MS", "1500 "},
                    MalformedCase{"silence_too_large", "QUILLORY_SILENCE_MS", "99999999999"},
                    MalformedCase{"max_recording_zero", "QUILLORY_MAX_RECORDING_SECONDS", "0"},
                    MalformedCase{"max_recording_longer_than_built_in", "QUILLORY_MAX_RECORDING_SECONDS", "121"},
                    MalformedCase{"max_recording_fraction", "QUILLORY_MAX_RECORDING_SECONDS", "2.5"},
                    MalformedCase{"max_recording_empty", "QUILLORY_MAX_RECORDING_SECONDS", ""}),
    [](const auto& param) { return param.param.name; });

// The built-in maximum is 120 s: 3 and 120 itself are taken, while the malformed cases above show
// 0 and 121 refused rather than clamped.
TEST(MaxRecordingOverride, OnlyShortensTheBuiltInMaximum) {
    EXPECT_EQ(linux_config({{"HOME", "/h"}}).MAX_RECORDING_SECONDS, 120);
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_MAX_RECORDING_SECONDS", "3"}}).MAX_RECORDING_SECONDS, 3);
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_MAX_RECORDING_SECONDS", "120"}}).MAX_RECORDING_SECONDS, 120);
}

// An empty address counts as unset, unlike an empty number, which is an error.
TEST(GroqAddressOverride, UnsetOrEmptyKeepsTheBuildAddress) {
    const std::string built_in = linux_config({{"HOME", "/h"}}).GROQ_API_URL;
    EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", ""}}).GROQ_API_URL, built_in);
}

// Both trailing slashes go from the first address; a path, a port and a bracketed IPv6 host are
// kept as given.
TEST(GroqAddressOverride, AnHttpAddressReplacesItWithoutTrailingSlashes) {
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", "http://127.0.0.1:8123//"}}).GROQ_API_URL,
              "http://127.0.0.1:8123");
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", "https://proxy.example/groq"}}).GROQ_API_URL,
              "https://proxy.example/groq");
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", "http://[::1]:9/v"}}).GROQ_API_URL,
              "http://[::1]:9/v");
    EXPECT_EQ(linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", "http://localhost"}}).GROQ_API_URL,
              "http://localhost");
}

// Plain http reaches only this machine, judged by the host libcurl will connect to.
TEST(GroqAddressOverride, PlainHttpGoesOnlyToThisMachine) {
    for (const std::string good : {"http://127.0.0.1:8123", "http://127.255.3.4/v1", "http://LocalHost:80",
                                   "http://[::1]", "http://127.1:8123"}) {
        EXPECT_NO_THROW(linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", good}})) << good;
    }
    // What counts is the host, not how the text begins: anything before an @ is user information,
    // and a name may start with 127 and still belong to another machine. User information is
    // refused as such, even with a loopback host or over https. The last two rows put the foreign
    // host before a # or a backslash and the loopback address after it.
    for (const std::string bad :
         {"http://127.0.0.1@evil.example", "http://localhost:1@evil.example", "http://127.evil.example",
          "http://127.0.0.1.evil.example/", "http://localhost.:80", "http://[::2]", "http://128.0.0.1",
          "http://u:p@127.0.0.1", "https://user@proxy.example/groq", "http://evil.example#@127.0.0.1",
          "http://evil.example\\@127.0.0.1"}) {
        try {
            linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", bad}});
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("QUILLORY_GROQ_API_URL"), std::string::npos) << e.what();
        }
    }
}

// The rows cover a missing scheme, schemes other than http and https, a missing host, a space, and
// plain http to hosts other than this machine, a private network address included.
TEST(GroqAddressOverride, AnythingElseFailsNamingTheVariable) {
    for (const std::string bad : {"127.0.0.1:8123", "file:///etc/passwd", "http://", "http://a b", "ftp://host",
                                  "http://api.groq.com", "http://localhost.example.com/", "http://10.0.0.1:80"}) {
        try {
            linux_config({{"HOME", "/h"}, {"QUILLORY_GROQ_API_URL", bad}});
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("QUILLORY_GROQ_API_URL"), std::string::npos) << e.what();
        }
    }
}

// Quillory gets a folder of its own inside each XDG folder. Autostart is the exception: it sits
// directly in the configuration folder, where desktops look for it.
TEST(ConfigPaths, LinuxFollowsTheXdgFolders) {
    const Config config = linux_config({{"HOME", "/home/ada"},
                                        {"XDG_CONFIG_HOME", "/cfg"},
                                        {"XDG_STATE_HOME", "/state"},
                                        {"XDG_DATA_HOME", "/data"}});
    EXPECT_EQ(config.platform, Platform::linux_desktop);
    EXPECT_EQ(config.HOME_DIR, fs::path("/home/ada"));
    EXPECT_EQ(config.STORAGE_DIR, fs::path("/cfg/Quillory"));
    EXPECT_EQ(config.SNIPPETS_FILE, fs::path("/cfg/Quillory/snippets.json"));
    EXPECT_EQ(config.LOG_FILE, fs::path("/state/Quillory/Quillory.log"));
    EXPECT_EQ(config.KEPT_RECORDINGS_DIR, fs::path("/state/Quillory/kept-recordings"));
    EXPECT_EQ(config.AUTOSTART_DIR, fs::path("/cfg/autostart"));
    EXPECT_EQ(config.HISTORY_FILE, fs::path("/data/Quillory/history.sqlite"));
}

// A relative XDG value is ignored, as the XDG base directory specification asks, and the default
// under HOME is used, just as for an empty one.
TEST(ConfigPaths, LinuxDefaultsWhenXdgVariablesAreUnsetEmptyOrRelative) {
    for (const std::string value : {"", "relative/dir"}) {
        const Config config =
            linux_config({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", value}, {"XDG_STATE_HOME", value},
                          {"XDG_DATA_HOME", value}});
        EXPECT_EQ(config.STORAGE_DIR, fs::path("/home/ada/.config/Quillory")) << value;
        EXPECT_EQ(config.HISTORY_FILE, fs::path("/home/ada/.local/share/Quillory/history.sqlite")) << value;
        EXPECT_EQ(config.LOG_FILE, fs::path("/home/ada/.local/state/Quillory/Quillory.log")) << value;
    }
    const Config unset = linux_config({{"HOME", "/home/ada"}});
    EXPECT_EQ(unset.STORAGE_DIR, fs::path("/home/ada/.config/Quillory"));
    EXPECT_EQ(unset.AUTOSTART_DIR, fs::path("/home/ada/.config/autostart"));
}

// XDG_CONFIG_HOME is set here to show that the macOS paths do not follow it.
TEST(ConfigPaths, MacosUsesApplicationSupportAndLogs) {
    const Config config = Config::for_platform(
        Platform::macos, environment({{"HOME", "/Users/ada"}, {"XDG_CONFIG_HOME", "/cfg"}}),
        "/Users/ada/src/quillory/build/quillory");
    EXPECT_EQ(config.STORAGE_DIR, fs::path("/Users/ada/Library/Application Support/Quillory"));
    EXPECT_EQ(config.SNIPPETS_FILE,
              fs::path("/Users/ada/Library/Application Support/Quillory/snippets.json"));
    EXPECT_EQ(config.LOG_FILE, fs::path("/Users/ada/Library/Logs/Quillory.log"));
    EXPECT_EQ(config.KEPT_RECORDINGS_DIR, fs::path("/Users/ada/Library/Application Support/Quillory/Kept Recordings"));
    EXPECT_EQ(config.HISTORY_FILE, fs::path("/Users/ada/Library/Application Support/Quillory/History.sqlite"));
}

// The home folder now comes from the account running the test, so only its form and the path
// derived from it can be checked.
TEST(ConfigPaths, MissingHomeFallsBackToTheUserDatabase) {
    const Config config = linux_config({});
    EXPECT_TRUE(config.HOME_DIR.is_absolute()) << config.HOME_DIR;
    EXPECT_EQ(config.STORAGE_DIR, config.HOME_DIR / ".config" / "Quillory");
}

// QUILLORY_SOURCE_DIR is fixed when the test is built, so resources are found in the checkout
// although the executable is in an unrelated build folder.
TEST(RunMode, DevelopmentTreeReadsResourcesFromTheSourceCheckout) {
    const Config config = linux_config({{"HOME", "/home/ada"}}, "/tmp/build/quillory");
    EXPECT_EQ(config.run_mode, RunMode::development_tree);
    EXPECT_EQ(config.APP_DIR, fs::path(QUILLORY_SOURCE_DIR));
    EXPECT_EQ(config.RESOURCES_DIR, fs::path(QUILLORY_SOURCE_DIR) / "resources");
    EXPECT_EQ(config.VAD_MODEL_PATH, fs::path(QUILLORY_SOURCE_DIR) / "resources" / "silero_vad.onnx");
}

// The layout is recognised by real folders: share/quillory/resources must exist next to the
// executable's bin folder. The executable itself is never created.
TEST(RunMode, LinuxInstalledLayoutIsRecognised) {
    const test::ScratchDir prefix;
    fs::create_directories(prefix / "share/quillory/resources");
    fs::create_directories(prefix / "bin");
    const Config config = linux_config({{"HOME", "/home/ada"}}, prefix / "bin" / "quillory");
    EXPECT_EQ(config.run_mode, RunMode::installed_application);
    EXPECT_EQ(config.APP_DIR, prefix / "share/quillory");
    EXPECT_EQ(config.RESOURCES_DIR, prefix / "share/quillory/resources");
    EXPECT_EQ(config.VAD_MODEL_PATH, prefix / "share/quillory/resources/silero_vad.onnx");
    EXPECT_EQ(config.EXECUTABLE_PATH, prefix / "bin" / "quillory");
}

// The same executable path as in the installed layout, but with no resources beside it: a folder
// called bin is not enough.
TEST(RunMode, ABinFolderWithoutInstalledResourcesIsADevelopmentTree) {
    const test::ScratchDir prefix;
    fs::create_directories(prefix / "bin");
    const Config config = linux_config({{"HOME", "/home/ada"}}, prefix / "bin" / "quillory");
    EXPECT_EQ(config.run_mode, RunMode::development_tree);
}

// No bundle is created here: the path decides. Contents/MacOS inside an .app folder makes it
// installed, while a folder merely called MacOS does not.
TEST(RunMode, MacosBundleReadsResourcesFromInsideIt) {
    const auto getenv = environment({{"HOME", "/Users/ada"}});
    const Config bundled = Config::for_platform(
        Platform::macos, getenv, "/Applications/Quillory.app/Contents/MacOS/Quillory");
    EXPECT_EQ(bundled.run_mode, RunMode::installed_application);
    EXPECT_EQ(bundled.APP_DIR, fs::path("/Applications/Quillory.app/Contents/Resources/quillory_app"));
    EXPECT_EQ(bundled.RESOURCES_DIR,
              fs::path("/Applications/Quillory.app/Contents/Resources/quillory_app/resources"));

    const Config loose = Config::for_platform(Platform::macos, getenv, "/Users/ada/MacOS/Quillory");
    EXPECT_EQ(loose.run_mode, RunMode::development_tree);
}

}  // namespace
}  // namespace quillory
