// What follows the hotkey in a Wayland session, end to end: the real quillory binary in the
// rig's headless Sway pastes into a native GTK field of another process through its virtual
// keyboard, lends and hands back the clipboard through data control, and reads the field's
// selection for a voice command. wl-clipboard plays the user's other applications.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "native_field.h"
#include "support/poll_until.h"
#include "wayland_app_test.h"

namespace quillory::test {
namespace {

void wl_copy(const std::string& text) {
    ASSERT_EQ(run_command("printf %s " + shell_quote(text) + " | wl-copy >/dev/null 2>&1"), 0);
}

std::string wl_paste() {
    int status = 0;
    return run_command("wl-paste --no-newline 2>/dev/null", status);
}

class WaylandDictation : public WaylandAppTest {};

TEST_F(WaylandDictation, AHeldHotkeyPastesIntoANativeFieldAndGivesTheClipboardBack) {
    groq.script("note for the team", "Note for the team.");
    start_app();
    // Sway's own bindings run the control commands on real key events.
    const std::string quillory = quillory_binary().string();
    for (const std::string& binding : {"bindsym --no-repeat Menu exec " + quillory + " --press dictate",
                                      "bindsym --release Menu exec " + quillory + " --release dictate"}) {
        ASSERT_EQ(run_command("swaymsg -- " + shell_quote(binding) + " >/dev/null"), 0) << binding;
    }
    NativeField field("org.quillory.Field", "Hello.");
    wl_copy("the user's clipboard");
    std::this_thread::sleep_for(1200ms);  // the pre-roll fills

    ASSERT_EQ(run_command("(wtype -P Menu -s 3500 -p Menu &) ; sleep 0.5; paplay " + shell_quote(ALSA_VOICE.string())), 0);
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording stopped (Menu released)", 15s)) << output();
    EXPECT_EQ(field.wait_for_text("Hello. Note for the team.", 20s), "Hello. Note for the team.") << output();
    EXPECT_TRUE(poll_until([] { return wl_paste() == "the user's clipboard"; }, 5s)) << "clipboard: " << wl_paste();
    EXPECT_EQ(field.keys(), std::vector<std::string>{"v ctrl"}) << "the Menu key is Sway's, the paste one chord";
    EXPECT_TRUE(app->running()) << output();
}

TEST_F(WaylandDictation, AVoiceCommandReplacesTheSelectionWithOneCopyAndOnePaste) {
    groq.script("Make this more formal.", "The report is complete.");
    start_app();
    NativeField field("org.quillory.Field", "report done lol", 0, 15);
    wl_copy("the user's clipboard");
    std::this_thread::sleep_for(1200ms);  // the pre-roll fills

    portal_mock("Press", "string:command");
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Command mode started (Shift+Menu held)", 10s)) << output();
    speak();
    portal_mock("Release", "string:command");
    EXPECT_EQ(field.wait_for_text("The report is complete.", 20s), "The report is complete.") << output();
    ASSERT_TRUE(groq.wait_for_chats(1, 1s)) << output();
    EXPECT_EQ(groq.chats().at(0).user_message, "report done lol");
    EXPECT_EQ(field.keys(), (std::vector<std::string>{"c ctrl", "v ctrl"}));
    EXPECT_TRUE(poll_until([] { return wl_paste() == "the user's clipboard"; }, 5s)) << "clipboard: " << wl_paste();
    EXPECT_TRUE(app->running()) << output();
}

}  // namespace
}  // namespace quillory::test
