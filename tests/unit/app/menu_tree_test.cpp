#include <algorithm>

#include "menu_fixture.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using Titles = std::vector<std::string>;
const std::string GLOBE = "\U0001F310 Globe";

class MenuTree : public MenuFixture {};

TEST_F(MenuTree, HoldsEveryItemInOrderWithItsCheckMarks) {
    build();
    EXPECT_EQ(titles(desktop->menu.items),
              (Titles{"Start Recording  (" + GLOBE + ")", "Paste Last Transcript", "Retry Last Dictation", "---", "AI Cleanup", "AI Commands", "Settings", "---",
                      "Check for Updates", "---", "API Keys...", "Quit"}));
    EXPECT_EQ(desktop->menu.items.back().kind, MenuItem::Kind::quit);
    EXPECT_EQ(titles(item("ai_commands").children),
              (Titles{"Fix Grammar", "Make Professional", "Make Casual", "Summarize", "Respond to This",
                      "YouTube Summary", "Read Aloud", "---", "Voice Command (Shift+Globe)"}));
    EXPECT_FALSE(item("ai_commands").children.back().action) << "the voice-command line is a label";
    EXPECT_EQ(titles(item("settings").children),
              (Titles{"Translate To", "Snippets", "Recording Hotkey", "Microphone", "Launch at Login", "Built with my voice \u2726",
                      "Speak AI Responses", "Response Style Rules...", "Turn On Notifications"}));
    EXPECT_EQ(titles(item("translate").children), (Titles{"Off", "English", "Spanish", "French", "German", "Portuguese",
                                                          "Chinese", "Japanese", "Korean"}));
    EXPECT_EQ(titles(item("hotkey").children), (Titles{"Apple Keyboard (Globe key)", "Windows Keyboard (Right Alt)"}));
    EXPECT_EQ(titles(item("snippets").children), (Titles{"Add Snippet...", "---", "No snippets yet"}));
    EXPECT_FALSE(item("snippets").children.back().action) << "the empty line is a label";

    EXPECT_TRUE(item("cleanup").checked);
    EXPECT_EQ(checked_in("translate"), Titles{"Off"});
    EXPECT_EQ(checked_in("hotkey"), Titles{"Apple Keyboard (Globe key)"});
    EXPECT_FALSE(item("launch_at_login").checked);
    EXPECT_FALSE(item("watermark").checked);
    EXPECT_FALSE(item("tts").checked);
    // Every item but the labels can be chosen.
    for (const char* id : {"record", "cleanup", "launch_at_login", "watermark", "tts", "style_rules", "notifications",
                           "update", "api_keys", "snippet_add"}) {
        EXPECT_TRUE(item(id).action) << id;
    }
}

TEST_F(MenuTree, StoredSettingsSetTheirCheckMarks) {
    preferences->set_watermark_enabled(true);
    preferences->set_tts_enabled(true);
    launch_at_login->set_launch_at_login(true);
    preferences->set_hotkey("alt_r");
    build();
    EXPECT_TRUE(item("watermark").checked);
    EXPECT_TRUE(item("tts").checked);
    EXPECT_TRUE(item("launch_at_login").checked);
    EXPECT_EQ(checked_in("hotkey"), Titles{"Windows Keyboard (Right Alt)"});
    EXPECT_EQ(record_title(), "Start Recording  (Right Alt)");
}

TEST_F(MenuTree, ASavedFnHotkeyChecksNeitherChoiceAndReadsGlobe) {
    preferences->set_hotkey("fn");
    build();
    EXPECT_TRUE(checked_in("hotkey").empty());
    EXPECT_EQ(record_title(), "Start Recording  (" + GLOBE + ")");
}

struct WordingCase {
    const char* name;
    Platform platform;
    std::string record_title;
    std::string globe_choice;
    std::string voice_command;
    GlobeKeyNames key_names;
    std::string permission_prompted;
    std::string permission_warning;
    std::string permission_item;
};

class MenuWording : public MenuFixture, public ::testing::WithParamInterface<WordingCase> {};

TEST_P(MenuWording, TextsNameTheKeyThePlatformUses) {
    wording = KeyWording::for_platform(GetParam().platform);
    build();
    EXPECT_EQ(record_title(), GetParam().record_title);
    EXPECT_EQ(item("hotkey:globe").title, GetParam().globe_choice);
    EXPECT_EQ(item("ai_commands").children.back().title, GetParam().voice_command);
    EXPECT_EQ(hint_island->hints, Titles{app->hotkey_hint()});
    EXPECT_EQ(wording.key_names.key, GetParam().key_names.key);
    EXPECT_EQ(wording.key_names.option, GetParam().key_names.option);
    EXPECT_EQ(wording.permission_prompted, GetParam().permission_prompted);
    EXPECT_EQ(wording.permission_warning, GetParam().permission_warning);
    EXPECT_EQ(wording.permission_item, GetParam().permission_item);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, MenuWording,
    ::testing::Values(WordingCase{"macos", Platform::macos, "Start Recording  (" + GLOBE + ")", "Apple Keyboard (Globe key)",
                                  "Voice Command (Shift+Globe)", GlobeKeyNames{"Globe", "Option"},
                                  "[Permissions] Accessibility not yet granted -- macOS prompt shown",
                                  "\u26A0 Enable Accessibility in System Settings",
                                  "\u26A0\uFE0F Grant Accessibility Permission"},
                      WordingCase{"linux", Platform::linux_desktop, "Start Recording  (\u2630 Menu)",
                                  "PC Keyboard (Menu key)", "Voice Command (Shift+Menu)", GlobeKeyNames{"Menu", "Alt"},
                                  "[Permissions] Keyboard access not yet available -- waiting for the X server's "
                                  "XInput2 and XTest",
                                  "\u26A0 The hotkey needs XInput2 and XTest on this X server",
                                  "\u26A0\uFE0F Keyboard Access Unavailable"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(MenuTree, WithoutPermissionStartsWithThePermissionItemWarnsAndPolls) {
    has_accessibility = false;
    int polls = 0;
    int opened = 0;
    hooks.poll_accessibility = [&](QuilloryApp& polled) {
        ++polls;
        if (polls == 2) polled.stop_accessibility_poll();
    };
    hooks.open_accessibility_settings = [&](QuilloryApp&) { ++opened; };
    build();
    ASSERT_GE(desktop->menu.items.size(), 3u);
    EXPECT_EQ(desktop->menu.items[0].title, "\u26A0\uFE0F Grant Accessibility Permission");
    EXPECT_EQ(desktop->menu.items[1].kind, MenuItem::Kind::separator);
    EXPECT_EQ(desktop->menu.items[2].id, "record");
    EXPECT_EQ(hint_island->warnings, 1);
    EXPECT_TRUE(hint_island->hints.empty());

    choose("setup");
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(desktop->live_timer_count(2s, true), 1u);
    desktop->fire_repeating(2s);
    desktop->fire_repeating(2s);
    desktop->fire_repeating(2s);  // stopped by the second poll
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(desktop->live_timer_count(2s, true), 0u);
}

struct HintCase {
    const char* name;
    bool has_accessibility;
    std::optional<std::string> groq_key;
    int permission_warnings;
    Titles hotkey_hints;
};

class StartHint : public MenuFixture, public ::testing::WithParamInterface<HintCase> {};

TEST_P(StartHint, ShowsTheWarningTheHotkeyHintOrNothing) {
    has_accessibility = GetParam().has_accessibility;
    build(GetParam().groq_key);
    EXPECT_EQ(hint_island->warnings, GetParam().permission_warnings);
    EXPECT_EQ(hint_island->hints, GetParam().hotkey_hints);
    EXPECT_EQ(desktop->live_timer_count(2s, true), GetParam().has_accessibility ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartHint,
                         ::testing::Values(HintCase{"permission_and_key", true, "gsk_x", 0, {GLOBE}},
                                           HintCase{"permission_no_key", true, std::nullopt, 0, {}},
                                           HintCase{"permission_empty_key", true, "", 0, {}},
                                           HintCase{"no_permission_key", false, "gsk_x", 1, {}},
                                           HintCase{"no_permission_no_key", false, std::nullopt, 1, {}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct TimerCase {
    const char* name;
    bool onboarded;
    bool installed;
    bool onboarding_timer;
    bool update_timers;
};

class StartTimers : public MenuFixture, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(StartTimers, GuideAndUpdateChecksRunOnlyWhenDue) {
    if (GetParam().onboarded) preferences->mark_onboarded();
    installed = GetParam().installed;
    Titles ran;
    hooks.run_onboarding = [&](QuilloryApp&) { ran.push_back("onboarding"); };
    hooks.initial_update_check = [&](QuilloryApp&) { ran.push_back("initial"); };
    hooks.periodic_update_check = [&](QuilloryApp&) { ran.push_back("periodic"); };
    build();

    EXPECT_EQ(desktop->live_timer_count(1s, false), GetParam().onboarding_timer ? 1u : 0u);
    EXPECT_EQ(desktop->live_timer_count(5s, false), GetParam().update_timers ? 1u : 0u);
    EXPECT_EQ(desktop->live_timer_count(4h, true), GetParam().update_timers ? 1u : 0u);
    // Fire everything that is due, one-shots first, as their intervals order them.
    for (auto& [id, timer] : desktop->timers) {
        if (!timer.repeating && !timer.cancelled) timer.handler();
    }
    desktop->fire_repeating(4h);
    Titles expected;
    if (GetParam().onboarding_timer) expected.push_back("onboarding");
    if (GetParam().update_timers) expected.insert(expected.end(), {"initial", "periodic"});
    EXPECT_EQ(ran, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartTimers,
                         ::testing::Values(TimerCase{"first_launch_dev_tree", false, false, true, false},
                                           TimerCase{"onboarded_dev_tree", true, false, false, false},
                                           TimerCase{"first_launch_installed", false, true, true, true},
                                           TimerCase{"onboarded_installed", true, true, false, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(MenuTree, EmptyHooksLeaveTheItemsHarmless) {
    has_accessibility = false;
    installed = true;
    build();
    for (const char* id : {"setup", "update"}) choose(id);
    desktop->fire_repeating(2s);
    desktop->fire_repeating(4h);
    for (auto& [id, timer] : desktop->timers) {
        if (!timer.repeating && !timer.cancelled) timer.handler();
    }
    EXPECT_TRUE(desktop->notifications().empty());
    EXPECT_TRUE(desktop->alerts.empty());
}

TEST_F(MenuTree, AiCommandItemsRunTheirJobsOnTheSelection) {
    auto ran = std::make_shared<PipelineLog>();
    customize = [inner = customize, ran](AppDependencies& deps) {
        inner(deps);
        deps.pipelines.run_preset_async = [ran](const WorkerContext&, std::string selection, std::string preset) {
            ran->add({"preset:" + preset, 0, selection, {}});
        };
        deps.pipelines.run_respond_async = [ran](const WorkerContext&, std::string selection) {
            ran->add({"respond", 0, selection, {}});
        };
        deps.pipelines.run_youtube_summary_async = [ran](const WorkerContext&, std::string url) {
            ran->add({"youtube", 0, url, {}});
        };
        deps.pipelines.read_aloud = [ran](const WorkerContext&, std::string text) { ran->add({"read_aloud", 0, text, {}}); };
    };
    build();
    insertion->selection = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    Titles chosen;
    for (const auto& child : item("ai_commands").children) {
        if (child.action) child.action();
    }
    Titles pipelines_run;
    for (const auto& job : ran->wait_for(7)) {
        pipelines_run.push_back(job.pipeline);
        EXPECT_EQ(job.selection, insertion->selection);
    }
    std::sort(pipelines_run.begin(), pipelines_run.end());
    EXPECT_EQ(pipelines_run, (Titles{"preset:casual", "preset:grammar", "preset:professional", "preset:summarize",
                                     "read_aloud", "respond", "youtube"}));
}

// ---- the snippets submenu ----

TEST_F(MenuTree, EachSnippetShowsItsQuotedTriggerAPreviewAndDelete) {
    const std::string thirty(30, 'a');
    snippets->save_snippet("my address", thirty);
    snippets->save_snippet("sig", thirty + "b");
    snippets->save_snippet("emoji", std::string(29, 'x') + "\U0001F600\U0001F600");
    build();
    const auto& entries = item("snippets").children;
    ASSERT_EQ(titles(entries), (Titles{"Add Snippet...", "---", "\"my address\"", "\"sig\"", "\"emoji\""}));
    EXPECT_EQ(titles(entries[2].children), (Titles{"Pastes: " + thirty, "---", "Delete"}));
    EXPECT_EQ(entries[3].children[0].title, "Pastes: " + thirty + "...");
    EXPECT_EQ(entries[4].children[0].title, "Pastes: " + std::string(29, 'x') + "\U0001F600...");
    EXPECT_FALSE(entries[2].children[0].action) << "the preview is a label";
    EXPECT_TRUE(entries[2].children[2].action);
}

TEST_F(MenuTree, ARecordWithMissingMembersShowsThemEmpty) {
    std::ofstream(storage / "snippets.json") << R"([{"id": "a1", "trigger_phrase": "home"}, {"id": "b2", "trigger_phrase": "work", "content": "Office"}])";
    build();
    // The store reads the missing content as "": the record is listed with an empty preview.
    const auto& entries = item("snippets").children;
    EXPECT_EQ(titles(entries), (Titles{"Add Snippet...", "---", "\"home\"", "\"work\""}));
    EXPECT_EQ(entries[2].children[0].title, "Pastes: ");
    EXPECT_EQ(snippet_preview_title(""), "Pastes: ");
}

}  // namespace
}  // namespace quillory::test
