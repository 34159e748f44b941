// The clipboard of a wlroots session through data control, with real parts: our client in
// the rig's headless Sway, wl-clipboard as the other applications that copy and paste, and
// a native GTK field (another process) that receives the paste from our virtual keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/insertion/clipboard_formats.h"
#include "core/insertion/clipboard_text_inserter.h"
#include "core/platform/clock.h"
#include "native_field.h"
#include "platform_linux/wayland/compositor_ipc.h"
#include "platform_linux/wayland/data_control_clipboard.h"
#include "platform_linux/wayland/virtual_keyboard.h"
#include "support/audio_samples.h"
#include "support/poll_until.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// wl-copy stays behind to serve what it copied: it must not hold the test's output open.
void wl_copy(const std::string& text, const std::string& type = "") {
    // With no type given, wl-copy works out the type itself. The shell reports the status of the
    // last command in a pipe, so the check is on wl-copy and not on printf. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    const std::string typed = type.empty() ? "" : " --type " + shell_quote(type);
    ASSERT_EQ(run_command("printf %s " + shell_quote(text) + " | wl-copy" + typed + " >/dev/null 2>&1"), 0);
}

// What another application pastes: the clipboard's content in `type`, or nullopt when the
// clipboard is empty or offers no such type.
std::optional<std::string> wl_paste(const std::string& type = "text/plain;charset=utf-8") {
    int status = 0;
    std::string pasted = run_command("wl-paste --no-newline --type " + shell_quote(type) + " 2>/dev/null", status);
    // The exit status tells a missing content from an empty one: an empty string on offer still
    // comes back as a value.
    if (status != 0) return std::nullopt;
    return pasted;
}

// The offered types, one per line of wl-paste's output; the list is empty when wl-paste fails, as
// it does on an empty clipboard.
std::vector<std::string> wl_types() {
    int status = 0;
    const std::string listed = run_command("wl-paste --list-types 2>/dev/null", status);
    std::vector<std::string> types;
    std::size_t at = 0;
    while (status == 0 && at < listed.size()) {
        const std::size_t end = listed.find('\n', at);
        // For "image/png\nTEXT\n" the ends are 9 and 14, and `at` then reaches 15, the size, so
        // the closing newline adds no empty entry. On a last line without a newline `end` is npos,
        // and substr cuts the oversized count at the end of the string.
        types.push_back(listed.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return types;
}

class WaylandClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("wayland");
        device = std::make_shared<DataControlDevice>();
        clipboard = std::make_shared<DataControlClipboard>(device);
    }

    // Another client's copy, once our client has seen it.
    void copied_elsewhere(const std::string& text, const std::string& type = "") {
        // Read before the copy: if it were read afterwards, the change might already be counted
        // and the wait would run out.
        const auto before = clipboard->change_count();
        wl_copy(text, type);
        ASSERT_TRUE(poll_until([&] { return clipboard->change_count() != before; }, 3s)) << "the copy never arrived";
    }

    // The device the clipboard works on, held here as well so that tests can look at its selection
    // and its running transfers.
    std::shared_ptr<DataControlDevice> device;
    std::shared_ptr<DataControlClipboard> clipboard;
};

TEST_F(WaylandClipboard, LendsTheClipboardWithoutFocusAndHandsTheUsersImageBackByteForByte) {
    // Bytes no text conversion would survive, copied by another application.
    const std::string image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x00\x7f", 20);
    ScratchDir dir;
    std::ofstream(dir / "picture.png", std::ios::binary) << image;
    const auto before_copy = clipboard->change_count();
    // The image goes in from a file because a shell argument cannot carry its NUL bytes.
    ASSERT_EQ(run_command("wl-copy --type image/png <" + shell_quote((dir / "picture.png").string()) + " >/dev/null 2>&1"), 0);
    ASSERT_TRUE(poll_until([&] { return clipboard->change_count() != before_copy; }, 3s));
    const ClipboardSnapshot saved = clipboard->snapshot();
    ASSERT_TRUE(saved.complete) << saved.shortfall;
    EXPECT_EQ(saved.formats.at("image/png"), image);

    const auto before = clipboard->change_count();
    clipboard->set_transient_text("dictated words");
    EXPECT_GT(clipboard->change_count(), before);
    // Taken after our own write, which counts as a change, so that the check below sees only what
    // the reads did.
    const auto ours = clipboard->change_count();
    const auto types = wl_types();
    EXPECT_NE(std::find(types.begin(), types.end(), TRANSIENT_HINT_FORMAT), types.end()) << "marked for clipboard managers";
    // This has to come before the first wl_paste, which is a real read and sets the flag.
    EXPECT_FALSE(clipboard->transient_text_taken()) << "listing the types is no read";
    EXPECT_EQ(wl_paste(), "dictated words");
    EXPECT_EQ(wl_paste("UTF8_STRING"), "dictated words");
    EXPECT_TRUE(poll_until([&] { return clipboard->transient_text_taken(); }, 3s)) << "the read was never noticed";
    EXPECT_EQ(clipboard->change_count(), ours) << "a read is no change";

    clipboard->restore(saved);
    ASSERT_EQ(run_command("wl-paste --type image/png >" + shell_quote((dir / "pasted.png").string())), 0);
    EXPECT_EQ(read_file(dir / "pasted.png"), image);
    // The whole list is compared: neither the text types nor the transient hint may outlast the
    // loan.
    EXPECT_EQ(wl_types(), std::vector<std::string>{"image/png"});
    EXPECT_EQ(clipboard->get_text(), "") << "an image holds no text";
}

TEST_F(WaylandClipboard, AnEmptyClipboardIsEmptyAgainAfterThePaste) {
    ASSERT_EQ(run_command("wl-copy --clear"), 0);
    // Waits for the state and not for a new change count, since clearing a clipboard that is
    // already empty need not bring a change.
    ASSERT_TRUE(poll_until([&] { return !device->selection().present; }, 3s));
    const ClipboardSnapshot saved = clipboard->snapshot();
    // An empty snapshot must still be complete, which sets "there was nothing" apart from "not
    // everything could be read".
    EXPECT_TRUE(saved.complete && saved.empty());
    clipboard->set_text("lent");
    EXPECT_EQ(wl_paste(), "lent");
    clipboard->restore(saved);
    EXPECT_TRUE(poll_until([&] { return !wl_paste().has_value(); }, 3s)) << "still: " << wl_paste().value_or("");
}

TEST_F(WaylandClipboard, ReadsAnotherApplicationsTextAndServesOurOwnAfterItsLastRead) {
    copied_elsewhere("Grüße aus Köln");
    EXPECT_EQ(clipboard->get_text(), "Grüße aus Köln");
    // A large content of ours, read by a client that takes its time, is served whole while
    // our own calls go on.
    const std::string large(3 * 1024 * 1024, 'x');
    clipboard->set_text(large);
    int status = 0;
    // The reader sleeps first, so the 3145728 bytes cannot all fit in the pipes (64 KiB each by
    // default on Linux) and the transfer has to wait for it midway. wc then counts what arrived.
    const std::string pasted = run_command("wl-paste --no-newline | (sleep 0.3; wc -c)", status);
    EXPECT_EQ(std::stoul(pasted), large.size());
    EXPECT_EQ(clipboard->get_text().size(), large.size());
    // A finished transfer must also leave the device's count, or it would never return to zero.
    EXPECT_TRUE(poll_until([&] { return device->transfers_under_way() == 0; }, 3s));
}

// The keyboard that pastes, and a user who copies something else at the same moment.
class CopyingUser final : public Keyboard {
public:
    explicit CopyingUser(std::shared_ptr<Keyboard> keyboard) : _keyboard(std::move(keyboard)) {}
    void post_copy() override { _keyboard->post_copy(); }
    void post_paste() override {
        // The chord goes out first and the copy is made before control returns to the inserter, so
        // the new content is there before the inserter can hand the old one back.
        _keyboard->post_paste();
        if (copy_after_paste) wl_copy("copied meanwhile");
    }
    void post_undo() override { _keyboard->post_undo(); }
    bool copy_after_paste = false;

private:
    std::shared_ptr<Keyboard> _keyboard;
};

TEST_F(WaylandClipboard, APasteIntoANativeFieldGivesTheClipboardBackAndLeavesAChangedOneAlone) {
    const std::string swaysock = std::getenv("SWAYSOCK") ? std::getenv("SWAYSOCK") : "";
    // Kept under its own type, so that the test can still switch the copying on after the inserter
    // has taken it as a plain Keyboard.
    auto keyboard = std::make_shared<CopyingUser>(
        std::make_shared<VirtualKeyboard>([swaysock] { return sway_focused_app(swaysock); }));
    ClipboardTextInserter inserter(keyboard, clipboard, system_clock());
    NativeField field("org.quillory.Field", "Note:", 0, 0);

    copied_elsewhere("the user's clipboard");
    inserter.paste_text("first words");
    // The field held "Note:" and the pasted text has no leading space: the inserter supplies the
    // one between them.
    EXPECT_EQ(field.wait_for_text("Note: first words"), "Note: first words");
    // Read once, without polling: the clipboard must be back by the time paste_text returns.
    EXPECT_EQ(wl_paste(), "the user's clipboard");

    keyboard->copy_after_paste = true;
    inserter.paste_text("second words");
    EXPECT_EQ(field.wait_for_text("Note: first words second words"), "Note: first words second words");
    EXPECT_EQ(wl_paste(), "copied meanwhile") << "a copy made during the paste was overwritten";
    EXPECT_EQ(field.keys(), (std::vector<std::string>{"v ctrl", "v ctrl"}));
}

TEST_F(WaylandClipboard, TheSelectionOfANativeFieldIsCopiedWithOneChordAndTheClipboardKept) {
    const std::string swaysock = std::getenv("SWAYSOCK") ? std::getenv("SWAYSOCK") : "";
    ClipboardTextInserter inserter(std::make_shared<VirtualKeyboard>([swaysock] { return sway_focused_app(swaysock); }),
                                   clipboard, system_clock());
    // The selection runs from 5 up to but not including 9, which in "keep this part" is "this".
    NativeField field("org.quillory.Field", "keep this part", 5, 9);
    copied_elsewhere("the user's clipboard");
    EXPECT_EQ(inserter.get_selected_text(), "this");
    EXPECT_EQ(wl_paste(), "the user's clipboard");
    EXPECT_EQ(field.keys(), std::vector<std::string>{"c ctrl"});
}

}  // namespace
}  // namespace quillory::test
