/*
 * Chooses menu entries and checks that the stored value, the check mark, the running controller
 * and the notification agree afterwards, also when a write fails or a prompt is cancelled. A
 * choice acts at once, while pastes and the rebuilt snippet submenu wait for the next drain, so
 * several tests look both before and after one. Switching the hotkey is the most delicate path: a
 * running recording is ended, the old listener stopped, a pause kept, and a new listener built and
 * started. Tests wrap listener_factory or customize to step in at a chosen point; each wrapper
 * copies the previous function first and then calls it.
 */
#include "menu_fixture.h"

#include <future>

#include "core/util/text.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using Kind = ControllerEvent::Kind;
using Titles = std::vector<std::string>;

class PreferenceCommandsTest : public MenuFixture {};

// ---- translation target ----

TEST_F(PreferenceCommandsTest, KoreanThenOffNotifiesAndKeepsExactlyOneCheckMark) {
    build();
    choose("language:Korean");
    EXPECT_EQ(app->target_language(), "Korean");
    // The list holds the titles of all checked entries, so equality with a single title also
    // proves that the former mark was cleared.
    EXPECT_EQ(checked_in("translate"), Titles{"Korean"});
    choose("language:Off");
    EXPECT_EQ(app->target_language(), std::nullopt);
    EXPECT_EQ(checked_in("translate"), Titles{"Off"});
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Translation", "Translating to Korean"},
                                                                    {"Quillory", "Translation", "Translation disabled"}}));
    // Not stored: the preferences file never learns about it.
    EXPECT_FALSE(std::filesystem::exists(preferences->file()));
}

// ---- hotkey ----

TEST_F(PreferenceCommandsTest, RightAltIsSavedShownAndGetsANewListenerAfterThePause) {
    build();
    // Taken after build, so the 600 ms below cover the switch alone; the pause is measured on the
    // test clock.
    const auto before = clock->elapsed();
    choose("hotkey:alt_r");
    EXPECT_EQ(preferences->get_hotkey(), "alt_r");
    EXPECT_EQ(checked_in("hotkey"), Titles{"Windows Keyboard (Right Alt)"});
    EXPECT_EQ(record_title(), "Start Recording  (Right Alt)");
    EXPECT_EQ(app->hotkey_hint(), "Right Alt");
    // listener is the one the controller began with, while built_listeners holds those the factory
    // made later, so one switch means one stop here and one entry there.
    EXPECT_EQ(listener->stops, 1);
    ASSERT_EQ(built_listeners.size(), 1u);
    EXPECT_EQ(built_listeners[0]->hotkey, "alt_r");
    EXPECT_EQ(built_listeners[0]->starts, 1);
    EXPECT_EQ(app->hotkey_listener(), built_listeners[0]);
    EXPECT_EQ(clock->elapsed() - before, 600ms);
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Hotkey Changed", "Recording hotkey set to Windows Keyboard (Right Alt)"}}));
}

TEST_F(PreferenceCommandsTest, ChoosingTheCurrentHotkeyRunsEveryStepAgain) {
    build();
    choose("hotkey:globe");
    choose("hotkey:globe");
    // Choosing the same key is no shortcut: the first choice builds entry 0, the second stops it
    // and builds entry 1, and each sends its own notification.
    EXPECT_EQ(built_listeners.size(), 2u);
    EXPECT_EQ(built_listeners[0]->stops, 1);
    EXPECT_EQ(built_listeners[1]->starts, 1);
    EXPECT_EQ(desktop->notifications().size(), 2u);
    EXPECT_EQ(checked_in("hotkey"), Titles{"Apple Keyboard (Globe key)"});
}

struct RecordingCase {
    const char* name;
    Kind start;
    std::string pipeline;
    std::string selection;  // what the worker receives
};

class HotkeyWhileRecording : public MenuFixture, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(HotkeyWhileRecording, TheRecordingEndsAsAReleaseWouldThenTheKeySwitches) {
    insertion->selection = "teh quick fox";
    // Starts at -1, a value no case expects, so the check below also fails if the factory was
    // never called.
    int captures_before_new_listener = -1;
    // The capture copies the old factory before the assignment takes place; reading
    // listener_factory inside the body instead would make the wrapper call itself without end.
    listener_factory = [this, build_listener = listener_factory,
                        &captures_before_new_listener](const std::optional<std::string>& name) {
        captures_before_new_listener = insertion->selection_captures;
        return build_listener(name);
    };
    build();
    post_and_drain(GetParam().start);
    ASSERT_TRUE(app->is_recording());
    choose("hotkey:alt_r");
    EXPECT_FALSE(app->is_recording());
    EXPECT_FALSE(app->is_command_mode());
    EXPECT_FALSE(app->is_friendly_mode());
    EXPECT_EQ(record_title(), "Start Recording  (Right Alt)");
    // No drain in between: nothing may be left waiting for the next key the user presses.
    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, GetParam().pipeline);
    EXPECT_EQ(jobs[0].selection, GetParam().selection);
    // A voice command's selection is taken at its stop, before the pause and the new key.
    EXPECT_EQ(captures_before_new_listener, GetParam().selection.empty() ? 0 : 1);
    // A release from the old key arriving late is dropped; the new listener started once.
    const int stops = recorder->stop_calls;
    post_and_drain(Kind::stop_recording);
    EXPECT_EQ(recorder->stop_calls, stops);
    ASSERT_EQ(built_listeners.size(), 1u);
    EXPECT_EQ(built_listeners[0]->starts, 1);
    EXPECT_EQ(insertion->selection_captures, GetParam().selection.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, HotkeyWhileRecording,
                         ::testing::Values(RecordingCase{"dictation", Kind::start_recording, "dictation", ""},
                                           RecordingCase{"command", Kind::start_command_recording, "command",
                                                         "teh quick fox"},
                                           RecordingCase{"friendly", Kind::start_friendly_recording, "friendly", ""}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The user stops a voice command and, while its worker still waits for the service,
// chooses another hotkey: the result comes in during the switch and is pasted once after it.
TEST_F(PreferenceCommandsTest, AVoiceCommandStillWorkingAtTheSwitchDeliversItsResultAfterIt) {
    // Shared with the detached worker, which may outlive a failing test.
    const auto service_answers = std::make_shared<std::promise<void>>();
    // The two promises form a handshake: the test fulfils service_answers to release the worker,
    // and the worker fulfils this one once its result is in the queue.
    const auto result_posted = std::make_shared<std::promise<void>>();
    // A shared_future can be copied together with the lambda that holds it, which a plain
    // std::future cannot. The previous customize runs first, so the pipeline set here is the one
    // that stays.
    customize = [inner = customize, answered = service_answers->get_future().share(),
                 result_posted](AppDependencies& deps) {
        inner(deps);
        deps.pipelines.process_command_async = [answered, result_posted](const WorkerContext& context, AudioClip,
                                                                         PendingSelection pending) {
            const std::string selection = pending.get();
            answered.wait();
            // The text depends on the selection received: the expected one gives "The quick fox.",
            // anything else gives a question mark that the final comparison rejects.
            context.events->post(ControllerEvent::paste(selection == "teh quick fox" ? "The quick fox." : "?", false));
            // Set after the post, so whoever sees this future ready can rely on the event being in
            // the queue already.
            result_posted->set_value();
        };
    };
    // The result arrives while the old listener is stopped and the new one not yet built.
    listener_factory = [build_listener = listener_factory, service_answers,
                        posted = result_posted->get_future().share()](const std::optional<std::string>& name) {
        service_answers->set_value();
        // Holds the switch open until the result is queued. The limit of five real seconds turns a
        // worker that never posts into a failed check and not a hang.
        EXPECT_EQ(posted.wait_for(5s), std::future_status::ready);
        return build_listener(name);
    };
    insertion->selection = "teh quick fox";
    build();
    post_and_drain(Kind::start_command_recording);
    post_and_drain(Kind::stop_command_recording);  // the worker now waits for the service
    ASSERT_EQ(insertion->selection_captures, 1);

    choose("hotkey:alt_r");
    EXPECT_EQ(record_title(), "Start Recording  (Right Alt)");
    ASSERT_EQ(built_listeners.size(), 1u);
    EXPECT_EQ(built_listeners[0]->starts, 1);
    drain();
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"The quick fox.", false}}));
    drain();
    EXPECT_EQ(insertion->pasted.size(), 1u) << "pasted once";
    EXPECT_FALSE(app->is_recording());
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Hotkey Changed", "Recording hotkey set to Windows Keyboard (Right Alt)"}}));
}

TEST_F(PreferenceCommandsTest, TheListenerIsNeverStartedTwice) {
    build();
    app->start_hotkey_listener();
    app->start_hotkey_listener();
    // Two calls, one start: calling it again while the listener runs has no effect. After a switch
    // the new listener is already started, so the call made then is absorbed too.
    EXPECT_EQ(listener->starts, 1);
    choose("hotkey:alt_r");
    app->start_hotkey_listener();  // e.g. the permission arriving after the switch
    EXPECT_EQ(built_listeners.at(0)->starts, 1);
}

// ---- toggles ----

struct ToggleCase {
    const char* id;
    // Reads the value back from the store and not from the menu, so a mark that merely looks right
    // does not pass.
    std::function<bool(const PreferencesStore&)> stored;
};

class StoredToggle : public MenuFixture, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(StoredToggle, FlipsTheCheckMarkAndTheStoredValue) {
    build();
    choose(GetParam().id);
    EXPECT_TRUE(item(GetParam().id).checked);
    EXPECT_TRUE(GetParam().stored(*preferences));
    choose(GetParam().id);
    EXPECT_FALSE(item(GetParam().id).checked);
    EXPECT_FALSE(GetParam().stored(*preferences));
}

TEST_P(StoredToggle, AfterAFailedWriteTheCheckMarkShowsWhatIsStored) {
    build();
    // A folder where the file should be: every write fails, every read finds nothing.
    std::filesystem::create_directories(preferences->file());
    choose(GetParam().id);
    // The choice went from off to on, so a mark taken from the wish would be set; it stays clear
    // because the store still reads off.
    EXPECT_FALSE(item(GetParam().id).checked);
    EXPECT_FALSE(GetParam().stored(*preferences));
}

INSTANTIATE_TEST_SUITE_P(
    Toggles, StoredToggle,
    ::testing::Values(ToggleCase{"watermark", [](const PreferencesStore& p) { return p.get_watermark_enabled(); }},
                      ToggleCase{"tts", [](const PreferencesStore& p) { return p.get_tts_enabled(); }}),
    [](const auto& case_info) { return std::string(case_info.param.id); });

TEST_F(PreferenceCommandsTest, LaunchAtLoginCreatesAndRemovesTheAutostartEntry) {
    build();
    const auto entry = storage / "autostart" / "com.example.Quillory.desktop";
    choose("launch_at_login");
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(item("launch_at_login").checked);
    choose("launch_at_login");
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(item("launch_at_login").checked);
}

TEST_F(PreferenceCommandsTest, LaunchAtLoginFollowsTheFileNotTheCheckMark) {
    build();
    launch_at_login->set_launch_at_login(true);  // changed behind the menu's back
    choose("launch_at_login");
    // The entry exists while the mark is still clear. Flipping the mark would turn the setting on;
    // flipping the state on disk removes the entry, as expected here.
    EXPECT_FALSE(launch_at_login->is_launch_at_login_enabled());
    EXPECT_FALSE(item("launch_at_login").checked);
}

TEST_F(PreferenceCommandsTest, LaunchAtLoginWithAFileInPlaceOfTheFolderSaysWhy) {
    // A plain file sits at the path where the folder belongs, so the autostart entry cannot be
    // created inside it.
    write_file(storage / "autostart", "not a folder");
    build();
    choose("launch_at_login");
    EXPECT_FALSE(item("launch_at_login").checked);
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0].first, "Launch at Login");
    EXPECT_NE(desktop->alerts[0].second.find("Could not change Launch at Login: "), std::string::npos);
    EXPECT_EQ(read_file(storage / "autostart"), "not a folder");
}

// ---- snippets ----

TEST_F(PreferenceCommandsTest, AddingStoresTheNormalisedTriggerAndTheContentAsTyped) {
    build();
    // Answers are used in order, trigger first and then content. The trigger is trimmed and
    // lower-cased, so "  My ADDRESS \t" becomes "my address", while the content keeps even its
    // final line break.
    dialogs->answers = {std::string("  My ADDRESS \t"), std::string("12 High Street\nSpringfield\n")};
    choose("snippet_add");
    EXPECT_EQ(dialogs->content_prompts, Titles{"my address"});
    const auto stored = snippets->load_snippets();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].trigger_phrase, "my address");
    EXPECT_EQ(stored[0].content, "12 High Street\nSpringfield\n");
    // Pins the file byte for byte: two-space indent, the order id, trigger_phrase, content, line
    // breaks escaped and none at the end. The id is generated, so it is taken from the loaded
    // snippet.
    EXPECT_EQ(read_file(storage / "snippets.json"),
              "[\n  {\n    \"id\": \"" + stored[0].id +
                  "\",\n    \"trigger_phrase\": \"my address\",\n    \"content\": \"12 High Street\\nSpringfield\\n\"\n  }\n]");
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Snippet Created", "Say \"my address\" to paste your snippet"}}));
    // The controller's copy is reloaded at once; the submenu follows at the next drain.
    EXPECT_EQ(app->settings()->current()->snippets, stored);
    EXPECT_EQ(titles(item("snippets").children).back(), "No snippets yet");
    drain();
    EXPECT_EQ(titles(item("snippets").children), (Titles{"Add Snippet...", "---", "\"my address\""}));
}

struct RejectedCase {
    const char* name;
    // Answers to the prompts in order; std::nullopt stands for a cancelled prompt, which differs
    // from an empty string typed and confirmed.
    std::deque<std::optional<std::string>> answers;
    std::vector<Notification> notifications;
};

class RejectedSnippet : public MenuFixture, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedSnippet, StoresNothing) {
    build();
    dialogs->answers = GetParam().answers;
    choose("snippet_add");
    EXPECT_TRUE(snippets->load_snippets().empty());
    EXPECT_FALSE(std::filesystem::exists(storage / "snippets.json"));
    EXPECT_EQ(desktop->notifications(), GetParam().notifications);
    drain();
    EXPECT_EQ(titles(item("snippets").children).back(), "No snippets yet");
}

// Cancelling is silent, while unusable input is explained. The blank trigger consists of a space,
// a tab, an ideographic space and another space, so trimming has to know Unicode spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedSnippet,
    ::testing::Values(
        RejectedCase{"trigger_cancelled", {std::nullopt}, {}},
        RejectedCase{"content_cancelled", {std::string("home"), std::nullopt}, {}},
        RejectedCase{"blank_trigger",
                     {std::string(" \t\u3000 ")},
                     {{"Quillory", "Invalid Trigger", "Trigger phrase cannot be empty"}}},
        RejectedCase{"empty_content",
                     {std::string("home"), std::string("")},
                     {{"Quillory", "Invalid Content", "Snippet content cannot be empty"}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PreferenceCommandsTest, ContentOfSpacesOnlyIsKeptWhole) {
    build();
    // Three spaces are not empty: content is neither trimmed nor judged by its visible characters,
    // unlike the trigger.
    dialogs->answers = {std::string("gap"), std::string("   ")};
    choose("snippet_add");
    ASSERT_EQ(snippets->load_snippets().size(), 1u);
    EXPECT_EQ(snippets->load_snippets()[0].content, "   ");
}

TEST_F(PreferenceCommandsTest, ASnippetTheStoreCouldNotSaveIsNotAnnouncedAsCreated) {
    std::filesystem::create_directories(storage / "snippets.json");  // every write fails
    build();
    dialogs->answers = {std::string("home"), std::string("1 Main St")};
    choose("snippet_add");
    EXPECT_TRUE(app->settings()->current()->snippets.empty());
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Snippet Not Saved", "Could not save the snippet \"home\""}}));
}

TEST_F(PreferenceCommandsTest, DeletingAsksThenRemovesByIdAndRebuilds) {
    const auto kept = snippets->save_snippet("home", "1 Main St");
    const auto gone = snippets->save_snippet("work", "2 Office Rd");
    build();
    dialogs->confirm = false;
    // The last child of a snippet's entry is the one that deletes it; here the question is
    // answered with no.
    item("snippet:" + gone.id).children.back().action();
    EXPECT_EQ(snippets->load_snippets().size(), 2u);
    EXPECT_TRUE(desktop->notifications().empty());

    dialogs->confirm = true;
    item("snippet:" + gone.id).children.back().action();
    EXPECT_EQ(dialogs->deletion_prompts, (Titles{"work", "work"}));
    EXPECT_EQ(snippets->load_snippets(), std::vector<Snippet>{kept});
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Snippet Deleted", "\"work\" removed"}}));
    drain();
    EXPECT_EQ(titles(item("snippets").children), (Titles{"Add Snippet...", "---", "\"home\""}));
}

TEST_F(PreferenceCommandsTest, ADeletionTheStoreCouldNotWriteLeavesTheSnippetListed) {
    const auto kept = snippets->save_snippet("home", "1 Main St");
    build();
    // Readable but not replaceable: the folder's write permission is gone for the rename,
    // which root ignores, so swap in a store that drops the deletion instead.
    const auto id = kept.id;
    app.reset();
    customize = [inner = customize](AppDependencies& deps) {
        inner(deps);
        // Does nothing and reports nothing, so the controller can notice the failure only by
        // finding the snippet still in the list it reads back.
        deps.stores.delete_snippet = [](const std::string&) {};
    };
    build();
    item("snippet:" + id).children.back().action();
    EXPECT_EQ(app->settings()->current()->snippets.size(), 1u);
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Snippet Not Deleted", "Could not remove \"home\""}}));
}

// ---- a modal dialog holds the queue ----

TEST_F(PreferenceCommandsTest, AnEventPostedWhileADialogIsOpenIsHandledAfterItCloses) {
    build();
    dialogs->answers = {std::nullopt};
    dialogs->during_prompt = [this] {
        // Must be set before the drain, which leaves the queue alone while it is true, and cleared
        // again before the final one.
        desktop->modal_open = true;
        post(Kind::paste_text);
        drain();  // the drain timer firing inside the dialog's event loop
        EXPECT_TRUE(insertion->pasted.empty());
        desktop->modal_open = false;
    };
    app->event_queue()->post(ControllerEvent::paste("done", true));
    choose("snippet_add");
    // Two pastes are waiting now, one posted before the dialog and one during it. Closing the
    // dialog does not handle them; the next drain does.
    EXPECT_TRUE(insertion->pasted.empty());
    drain();
    EXPECT_EQ(insertion->pasted.size(), 2u);
}

// ---- style rules ----

TEST_F(PreferenceCommandsTest, StyleRulesOpenWithTheStoredTextAndSaveAtMost500CodePoints) {
    preferences->set_style_rules("British English");
    build();
    choose("style_rules");
    ASSERT_EQ(dialogs->style_windows, Titles{"British English"});
    std::string long_text;
    // Each emoji is one code point but four UTF-8 bytes: 600 of them make 2400 bytes, and the cut
    // leaves 500, or 2000 bytes. A limit counted in bytes would leave 125.
    for (int i = 0; i < 600; ++i) long_text += "\U0001F600";
    dialogs->save_style_rules(long_text);
    EXPECT_EQ(preferences->get_style_rules(), text::cut(long_text, 500));
    EXPECT_EQ(text::code_point_count(preferences->get_style_rules()), 500u);
    dialogs->save_style_rules("");
    EXPECT_EQ(preferences->get_style_rules(), "");
}

// ---- notification settings ----

TEST_F(PreferenceCommandsTest, NotificationSettingsOpenOrTheUserIsToldWhereToLook) {
    build();
    choose("notifications");
    EXPECT_EQ(system->notification_settings_opened, 1);
    EXPECT_TRUE(desktop->alerts.empty());
    // From here the settings page cannot be opened, so the same choice falls back to an alert.
    system->notification_settings_known = false;
    choose("notifications");
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0].first, "Turn On Notifications");
    EXPECT_NE(desktop->alerts[0].second.find("Notifications"), std::string::npos);
}

}  // namespace
}  // namespace quillory::test
