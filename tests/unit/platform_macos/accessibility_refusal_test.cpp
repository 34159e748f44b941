// What the app does on a Mac that has not granted it the Accessibility permission: the event
// tap fails with its message, and a paste leaves the text on the pasteboard instead of
// posting keystrokes macOS would drop. A runner that grants the permission cannot show the
// refusal, and these tests say so and skip.
#include <ApplicationServices/ApplicationServices.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/input/globe_key_listener.h"
#include "core/insertion/clipboard_text_inserter.h"
#include "core/insertion/text_insertion.h"
#include "core/platform/platform_key_source.h"
#include "fakes/virtual_clock.h"
#include "fakes/virtual_time.h"
#include "named_pasteboard.h"
#include "platform_macos/mac_keyboard.h"
#include "platform_macos/macos_system_services.h"
#include "platform_macos/quartz_key_source.h"
#include "support/listener_recorder.h"

namespace quillory {
namespace {

const char* const PERMISSION_GRANTED = "this process may post or listen to events here, so the refusal cannot be shown";

// Either grant may let a listening tap open, so both must be absent before a refusal can be
// expected. The paste tests ask only about the first.
bool may_listen_to_keys() { return MacSystemServices().is_accessibility_trusted() || CGPreflightListenEventAccess(); }

TEST(EventTapWithoutPermission, OpenFailsWithItsMessage) {
    if (may_listen_to_keys()) GTEST_SKIP() << PERMISSION_GRANTED;
    QuartzKeySource source(key_event_mask::FLAGS_CHANGED);
    // open reports failure through its return value and leaves the reason in error, which is read
    // afterwards.
    EXPECT_FALSE(source.open());
    EXPECT_EQ(source.error(), "Quartz: the event tap could not be created");
}

TEST(EventTapWithoutPermission, TheGlobeListenerLogsItsErrorLinesAndHearsNothing) {
    if (may_listen_to_keys()) GTEST_SKIP() << PERMISSION_GRANTED;
    test::ListenerRecorder recorder;
    ListenerServices services;
    // The real factory is used, so the failure comes from macOS itself; only the timers and the
    // log are test doubles.
    services.key_source = platform_key_source_factory();
    services.timers = std::make_shared<test::VirtualTime>();
    services.log = recorder.log();
    GlobeKeyListener listener(recorder.callbacks(), services);
    listener.start();
    EXPECT_TRUE(recorder.wait_for_log("[GlobeKey] ERROR: Failed to create event tap. Grant Accessibility permission."));
    // This line is the key source's own error text behind the listener's prefix.
    EXPECT_TRUE(recorder.wait_for_log("[GlobeKey] Quartz: the event tap could not be created"));
    listener.stop();
    // Checked after stop, so a callback made while the listener ran would show up here.
    EXPECT_TRUE(recorder.calls().empty());
}

TEST(PasteWithoutPermission, EveryChordIsRefused) {
    if (MacSystemServices().is_accessibility_trusted()) GTEST_SKIP() << PERMISSION_GRANTED;
    struct Chord {
        const char* name;
        // A pointer to member lets one loop drive all three methods on the same keyboard.
        void (MacKeyboard::*post)();
    };
    constexpr Chord CHORDS[] = {{"copy", &MacKeyboard::post_copy},
                                {"paste", &MacKeyboard::post_paste},
                                {"undo", &MacKeyboard::post_undo}};
    MacKeyboard keyboard;
    for (const auto& [name, post] : CHORDS) {
        try {
            (keyboard.*post)();
            // ADD_FAILURE records the miss and lets the loop go on, so one posted chord does not
            // hide the result of the others.
            ADD_FAILURE() << name << " was posted although macOS would drop it";
        } catch (const std::runtime_error& e) {
            // Other runtime errors would land here too; the word in the message ties this one to
            // the permission.
            EXPECT_NE(std::string(e.what()).find("Accessibility"), std::string::npos) << name << ": " << e.what();
        }
    }
}

TEST(PasteWithoutPermission, TheTextStaysOnThePasteboard) {
    if (MacSystemServices().is_accessibility_trusted()) GTEST_SKIP() << PERMISSION_GRANTED;
    // Declared first and so destroyed last, after the clipboard and the inserter that use it by
    // name.
    test::NamedPasteboard pasteboard;
    auto clipboard = std::make_shared<test::NamedPasteboardClipboard>(pasteboard.name());
    clipboard->set_text("the user's clipboard");
    ClipboardTextInserter inserter(std::make_shared<MacKeyboard>(), clipboard, std::make_shared<test::VirtualClock>());

    // The exception type tells the caller that the words are waiting on the clipboard. The earlier
    // contents must therefore not be put back, which the next check confirms.
    EXPECT_THROW(inserter.paste_text("dictated words", false), TextLeftOnClipboard);
    EXPECT_EQ(clipboard->get_text(), "dictated words");
}

}  // namespace
}  // namespace quillory
