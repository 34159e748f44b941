/*
 * Pins what PreferencesStore promises about one JSON file in its storage folder, checking both the
 * bytes on disk and what the getters return. A test usually puts text in the file, directly or
 * through a setter, and then reads it back through the same store, which was built before that
 * text existed. The getters must therefore follow the file as it changes. Parameterized suites
 * push unusable contents, odd file kinds and microphone values through shared test bodies. The
 * last group of file tests blocks the write itself and checks that the change is lost, a line is
 * printed and the earlier state stays.
 */
#include "core/stores/preferences_store.h"

#include <sys/stat.h>

#include <functional>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/util/json_file.h"

#include "support/capture_stdout.h"
#include "support/fault_guards.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::capture_stdout;
using test::file_mode;
using test::read_file;
using testing::HasSubstr;
using testing::StartsWith;

// Members are built in declaration order and each path uses the one before it, so dir has to stay
// first and store last. Nothing here creates the storage folder: the first test relies on it being
// absent until a setter runs.
class Preferences : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path storage = dir / "Quillory";
    std::filesystem::path file = storage / "preferences.json";
    PreferencesStore store{storage};
};

TEST_F(Preferences, MissingFolderGivesDefaultsAndFirstChangeCreatesOnlyThatMember) {
    EXPECT_EQ(store.get_hotkey(), "globe");
    EXPECT_TRUE(store.is_first_launch());
    EXPECT_FALSE(store.get_watermark_enabled());
    EXPECT_FALSE(store.get_tts_enabled());
    EXPECT_EQ(store.get_style_rules(), "");
    EXPECT_FALSE(std::filesystem::exists(storage));

    // With a umask of 0 the system strips no permission bits from new files, so the 0600 checked
    // below has to come from the store and not from the environment running the test.
    const test::UmaskGuard permissive(0);
    store.set_hotkey("alt_r");
    // An exact match also fixes the layout: two-space indent, no newline after the closing brace,
    // and no defaults written for members that were never set.
    EXPECT_EQ(read_file(file), "{\n  \"hotkey\": \"alt_r\"\n}");
    EXPECT_EQ(file_mode(file), 0600u);
    EXPECT_EQ(store.get_hotkey(), "alt_r");
}

TEST_F(Preferences, MembersKeepTheOrderOfTheirFirstStore) {
    store.set_tts_enabled(true);
    store.mark_onboarded();
    store.set_hotkey("f5");
    store.set_watermark_enabled(true);
    store.set_style_rules("Short answers.");
    store.set_tts_enabled(false);  // set again: keeps its first place
    // This order is neither alphabetical nor that of the latest change. tts_enabled was stored
    // first, so it stays on top although its value was replaced last.
    EXPECT_EQ(read_file(file),
              "{\n"
              "  \"tts_enabled\": false,\n"
              "  \"onboarded\": true,\n"
              "  \"hotkey\": \"f5\",\n"
              "  \"watermark_enabled\": true,\n"
              "  \"style_rules\": \"Short answers.\"\n"
              "}");
    EXPECT_FALSE(store.is_first_launch());
    EXPECT_TRUE(store.get_watermark_enabled());
    EXPECT_FALSE(store.get_tts_enabled());
}

TEST_F(Preferences, UnknownMembersSurviveEveryRewriteInPlace) {
    // The member being changed sits between two the store has no setter for here, which shows that
    // the new value goes into its old place and is not appended. The one-line input comes back
    // indented: values and order survive, the original spacing does not.
    test::write_file(file, R"({"transcription_model": "whisper-next", "hotkey": "globe", "extra": [1, {"a": null}]})");
    store.set_hotkey("alt_r");
    EXPECT_EQ(read_file(file),
              "{\n"
              "  \"transcription_model\": \"whisper-next\",\n"
              "  \"hotkey\": \"alt_r\",\n"
              "  \"extra\": [\n"
              "    1,\n"
              "    {\n"
              "      \"a\": null\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST_F(Preferences, ModelOverrideIsTheStringMemberOrEmpty) {
    test::write_file(file, R"({"transcription_model": "whisper-next", "chat_model": 42})");
    EXPECT_EQ(store.get_model_override("transcription_model"), "whisper-next");
    // The number 42 is not turned into the text "42". A member of the wrong type reads the same as
    // an absent one.
    EXPECT_EQ(store.get_model_override("chat_model"), "");
    EXPECT_EQ(store.get_model_override("absent_model"), "");
}

TEST_F(Preferences, HistoryIsOffAndItsLimitsAreThirtyDaysAndAThousandUnlessStoredOtherwise) {
    EXPECT_FALSE(store.get_history_enabled());
    store.set_history_enabled(true);
    EXPECT_TRUE(store.get_history_enabled());
    struct Case {
        // Raw JSON members that the loop wraps in braces, so the empty string in the first case
        // becomes the file "{}".
        std::string members;
        int days;
        std::size_t entries;
    };
    // Zero, negative, text and fractional limits all fall back to 30 and 1000. A whole number that
    // is too large is capped instead: 99999999999 does not fit a 32-bit int and reads as 36500000,
    // so the cap has to be applied before any narrowing to int.
    const std::vector<Case> cases{
        {"", 30, 1000},
        {R"("history_max_age_days": 7, "history_max_entries": 50)", 7, 50},
        {R"("history_max_age_days": 0, "history_max_entries": -3)", 30, 1000},
        {R"("history_max_age_days": "7", "history_max_entries": 2.5)", 30, 1000},
        {R"("history_max_age_days": 99999999999)", 36500000, 1000},
    };
    for (const auto& c : cases) {
        test::write_file(file, "{" + c.members + "}");
        const HistoryLimits limits = store.get_history_limits();
        EXPECT_EQ(limits.max_age_days, c.days) << c.members;
        EXPECT_EQ(limits.max_entries, c.entries) << c.members;
    }
}

TEST_F(Preferences, StyleRulesAreCutToFiveHundredCharacters) {
    std::string long_rules;
    for (int i = 0; i < 600; ++i) long_rules += "\u00e9";  // 2 bytes each: counts characters
    store.set_style_rules(long_rules);
    // 600 characters take 1200 bytes in UTF-8, and the 500 that are kept take 1000. A limit
    // counted in bytes would have stopped at 250 characters.
    EXPECT_EQ(store.get_style_rules(), long_rules.substr(0, 1000));

    // Clearing the rules stores an empty string; the member is not removed from the file.
    store.set_style_rules("");
    EXPECT_EQ(store.get_style_rules(), "");
    EXPECT_THAT(read_file(file), HasSubstr("\"style_rules\": \"\""));
}

TEST_F(Preferences, NonAsciiIsEscapedOnDiskAndReadsBackUnchanged) {
    store.set_style_rules("Sign as J\u00f8rgen \U0001F44B");
    // JSON escapes hold 16 bits, so a character above U+FFFF needs a surrogate pair. For U+1F44B,
    // subtracting 0x10000 leaves 0xF44B; its upper bits 0x3D give d83d and its lower ten bits 0x4B
    // give dc4b. Reading has to join the two halves again.
    EXPECT_EQ(read_file(file), "{\n  \"style_rules\": \"Sign as J\\u00f8rgen \\ud83d\\udc4b\"\n}");
    EXPECT_EQ(store.get_style_rules(), "Sign as J\u00f8rgen \U0001F44B");
}

// A file that cannot be used (invalid JSON, another JSON shape) reads as defaults, and the
// next change writes a file holding only what that change stores.
class DamagedPreferences : public Preferences, public testing::WithParamInterface<std::string> {};

// The store must not merge its change into whatever could be salvaged: after the write,
// watermark_enabled is the only member.
TEST_P(DamagedPreferences, ReadAsDefaultsAndAreReplacedByTheNextChange) {
    test::write_file(file, GetParam());
    EXPECT_EQ(store.get_hotkey(), "globe");
    EXPECT_TRUE(store.is_first_launch());
    store.set_watermark_enabled(true);
    EXPECT_EQ(read_file(file), "{\n  \"watermark_enabled\": true\n}");
}

// The first text breaks off after a complete hotkey member, so a parser that kept partial results
// would return "alt_r" instead of "globe". The array and the bare string are valid JSON but not
// objects. The last one looks well formed, yet the byte 0xff can never occur in UTF-8.
INSTANTIATE_TEST_SUITE_P(Files, DamagedPreferences,
                         testing::Values("{\"hotkey\": \"alt_r\",", "", "not json", "[\"hotkey\"]",
                                         "\"alt_r\"", "{\"hotkey\": \"\xff\"}"));

// What a non-boolean switch means is what its value says when taken as a condition: zero,
// "", null and empty containers are off, anything else is on. Text members of another type
// give their defaults.
TEST_F(Preferences, HandEditedMembersOfAnotherTypeReadByTheirTruth) {
    struct Case {
        const char* stored;
        bool on;
    };
    // The less obvious rows: the text "false" is on because it is not empty, and [0] is on because
    // the array has an element, whatever that element is. 0.0 counts as zero just like 0.
    const Case cases[] = {{"\"yes\"", true},  {"\"false\"", true}, {"1", true},    {"-0.5", true}, {"[0]", true},
                          {"{\"a\": 1}", true}, {"\"\"", false},     {"0", false},   {"0.0", false}, {"null", false},
                          {"[]", false},       {"{}", false},        {"false", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        test::write_file(file, std::string("{\"onboarded\": ") + c.stored + ", \"watermark_enabled\": " + c.stored +
                                   ", \"tts_enabled\": " + c.stored + ", \"hotkey\": 5, \"style_rules\": null}");
        // Onboarded is stored but its opposite is asked for, hence the negation: a stored 1 means
        // this is no longer the first launch.
        EXPECT_EQ(store.is_first_launch(), !c.on);
        EXPECT_EQ(store.get_watermark_enabled(), c.on);
        EXPECT_EQ(store.get_tts_enabled(), c.on);
        EXPECT_EQ(store.get_hotkey(), "globe");
        EXPECT_EQ(store.get_style_rules(), "");
    }
}

// Files a reader must refuse whole: what would take it without end (a FIFO waits for a
// writer, /dev/zero never ends), a size no real file reaches, and a nesting depth that
// writing the value back out would follow one stack frame per level. Each reads as defaults
// at once and is replaced by the next change.
struct OddFile {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* name;
    // Receives the path of the preferences file and puts the odd file there; the parent folder
    // already exists when it is called.
    std::function<void(const std::filesystem::path&)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in OddFile's namespace.
// Without it a parameter would be printed as raw bytes.
void PrintTo(const OddFile& odd, std::ostream* out) { *out << odd.name; }

// Joining the fixture with the parameter interface gives a case its own scratch folder and store
// as well as GetParam().
class OddPreferencesFile : public Preferences, public testing::WithParamInterface<OddFile> {};

TEST_P(OddPreferencesFile, ReadsAsDefaultsAndIsReplacedByTheNextChange) {
    // Neither mkfifo nor create_symlink makes missing parent folders.
    std::filesystem::create_directories(storage);
    GetParam().make(file);
    EXPECT_EQ(store.get_hotkey(), "globe");
    EXPECT_TRUE(store.is_first_launch());
    store.set_watermark_enabled(true);
    // For the link to /dev/zero this also shows that the link itself was replaced: bytes written
    // through it would be discarded and could not be read back.
    EXPECT_EQ(read_file(file), "{\n  \"watermark_enabled\": true\n}");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddPreferencesFile,
    testing::Values(OddFile{"Fifo", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
                    OddFile{"LinkToDevZero",
                            [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); }},
                    OddFile{"LinkToAFifo",
                            [](const std::filesystem::path& at) {
                                // The FIFO is reached through a link, so looking at the type of
                                // the path alone is not enough; what the link leads to decides.
                                // Refusing links altogether is no way out, since a link to a
                                // regular file has to be read.
                                const auto fifo = at.parent_path() / "elsewhere";
                                ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                std::filesystem::create_symlink(fifo, at);
                            }},
                    OddFile{"OverTheSizeCap",
                            [](const std::filesystem::path& at) {
                                // The padding alone is as long as the cap, so the text around it
                                // pushes the file over. It is otherwise valid JSON with a hotkey
                                // of "alt_r", so reading "globe" means the whole file was refused.
                                test::write_file(at, "{\"hotkey\": \"alt_r\", \"padding\": \"" +
                                                         std::string(MAX_JSON_FILE_BYTES, ' ') + "\"}");
                            }},
                    OddFile{"TwoHundredThousandArraysDeep", [](const std::filesystem::path& at) {
                                // The brackets balance, so this too is valid JSON with a usable
                                // hotkey in front. Getting "globe" shows that nothing is kept from
                                // a file that is nested too deeply.
                                const std::size_t depth = 200'000;
                                test::write_file(at, "{\"hotkey\": \"alt_r\", \"deep\": " + std::string(depth, '[') +
                                                         std::string(depth, ']') + "}");
                            }}),
    [](const testing::TestParamInfo<OddFile>& odd) { return std::string(odd.param.name); });

TEST_F(Preferences, ALinkToARegularFileIsRead) {
    test::write_file(dir / "dotfiles.json", R"({"hotkey": "f5"})");
    std::filesystem::create_directories(storage);
    std::filesystem::create_symlink(dir / "dotfiles.json", file);
    EXPECT_EQ(store.get_hotkey(), "f5");
}

TEST_F(Preferences, AFolderInTheFilesPlaceReadsAsDefaultsAndFailsWritesWithALine) {
    // Creating a child turns preferences.json itself into a folder, and one that is not empty, so
    // a plain remove cannot clear it out of the way.
    std::filesystem::create_directories(file / "occupied");
    EXPECT_EQ(store.get_hotkey(), "globe");
    const std::string output = capture_stdout([&] { store.set_hotkey("alt_r"); });
    EXPECT_THAT(output, StartsWith("[Prefs] Failed to save preferences: "));
    // Exactly one newline: a failed save reports once, on a single line.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    // The rejected value is not held in memory either; the getter still answers from what is on
    // disk.
    EXPECT_EQ(store.get_hotkey(), "globe");
}

TEST_F(Preferences, AFileInTheFoldersPlaceFailsWritesWithALine) {
    test::write_file(storage, "I am not a folder");
    EXPECT_EQ(store.get_hotkey(), "globe");
    const std::string output = capture_stdout([&] { store.mark_onboarded(); });
    EXPECT_THAT(output, StartsWith("[Prefs] Failed to save preferences: "));
    EXPECT_TRUE(store.is_first_launch());
    // The file blocking the folder's place is left as it was, not deleted to make room.
    EXPECT_EQ(read_file(storage), "I am not a folder");
}

TEST_F(Preferences, AFullDiskLosesTheChangeButNotTheFile) {
    // Below the 500-character cut, so it is stored whole, and above the 256-byte limit used later.
    // Changing the hotkey rewrites the rules too, which is why even that small change cannot fit.
    const std::string long_rules(400, 'r');
    store.set_style_rules(long_rules);
    const std::string before = read_file(file);
    std::string output;
    {
        const test::FileSizeLimit full_disk(256);  // the line fits, the preferences do not
        output = capture_stdout([&] { store.set_hotkey("alt_r"); });
    }
    EXPECT_THAT(output, StartsWith("[Prefs] Failed to save preferences: "));
    // A rewrite in place would already have truncated the old text by the time it failed. The
    // previous contents must stay intact until the new ones are completely written.
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(store.get_hotkey(), "globe");
    EXPECT_EQ(store.get_style_rules(), long_rules);
}

// The microphone's two members as stored: what each reads as, and whether a line says the
// stored value was not used.
struct MicrophoneCase {
    // The JSON text to store, not a path; the test writes it to the fixture's file of the same
    // name.
    std::string file;
    MicrophoneMode mode;
    std::chrono::milliseconds idle_release;
    // True only where a stored value is rejected. Falling back because a member is absent prints
    // nothing.
    bool logged;
};

class MicrophonePreferences : public Preferences, public testing::WithParamInterface<MicrophoneCase> {};

TEST_P(MicrophonePreferences, ReadAsTheModeAndIdleTimeOrTheDefaultsWithALine) {
    const auto& c = GetParam();
    test::write_file(file, c.file);
    MicrophoneMode mode{};
    std::chrono::milliseconds idle{};
    // Both getters run inside one capture, so a line from either of them counts for the case.
    const std::string output = capture_stdout([&] {
        mode = store.get_microphone_mode();
        idle = store.get_microphone_idle_release();
    });
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(idle, c.idle_release);
    if (c.logged) {
        EXPECT_THAT(output, StartsWith("[Prefs] "));
    } else {
        EXPECT_EQ(output, "");
    }
}

using std::chrono::milliseconds;
// The idle time is stored in seconds and may be fractional: 2 reads as 2000 ms and 0.25 as 250 ms,
// while the default is five minutes. Mode names are case-sensitive, so "Adaptive" is rejected.
// Zero, negative and text times are rejected as well, and so is 1e300, which no 64-bit millisecond
// count can hold; it has to be caught before the conversion.
INSTANTIATE_TEST_SUITE_P(
    Values, MicrophonePreferences,
    testing::Values(
        MicrophoneCase{"{}", MicrophoneMode::keep_ready, milliseconds(300000), false},
        MicrophoneCase{R"({"microphone_mode": "keep_ready"})", MicrophoneMode::keep_ready, milliseconds(300000), false},
        MicrophoneCase{R"({"microphone_mode": "release_when_idle"})", MicrophoneMode::release_when_idle,
                       milliseconds(300000), false},
        MicrophoneCase{R"({"microphone_mode": "adaptive", "microphone_idle_release_s": 2})", MicrophoneMode::adaptive,
                       milliseconds(2000), false},
        MicrophoneCase{R"({"microphone_idle_release_s": 0.25})", MicrophoneMode::keep_ready, milliseconds(250), false},
        MicrophoneCase{R"({"microphone_mode": "Adaptive"})", MicrophoneMode::keep_ready, milliseconds(300000), true},
        MicrophoneCase{R"({"microphone_mode": "always"})", MicrophoneMode::keep_ready, milliseconds(300000), true},
        MicrophoneCase{R"({"microphone_mode": 2})", MicrophoneMode::keep_ready, milliseconds(300000), true},
        MicrophoneCase{R"({"microphone_idle_release_s": 0})", MicrophoneMode::keep_ready, milliseconds(300000), true},
        MicrophoneCase{R"({"microphone_idle_release_s": -5})", MicrophoneMode::keep_ready, milliseconds(300000), true},
        MicrophoneCase{R"({"microphone_idle_release_s": "60"})", MicrophoneMode::keep_ready, milliseconds(300000), true},
        MicrophoneCase{R"({"microphone_idle_release_s": 1e300})", MicrophoneMode::keep_ready, milliseconds(300000), true}));

TEST_F(Preferences, MicrophoneModeIsStoredByItsName) {
    store.set_microphone_mode(MicrophoneMode::release_when_idle);
    // The text on disk is the same spelling the getter accepts, so renaming a mode would make
    // files already written fall back to the default.
    EXPECT_EQ(read_file(file), "{\n  \"microphone_mode\": \"release_when_idle\"\n}");
    EXPECT_EQ(store.get_microphone_mode(), MicrophoneMode::release_when_idle);
}

}  // namespace
}  // namespace quillory
