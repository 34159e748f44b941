// A Wayland session with neither data control nor an X server: the compositor ignores what
// an unfocused client puts on the clipboard, so the text must not be said to wait there.
#include "platform_linux/wayland/unreachable_clipboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/insertion/clipboard_text_inserter.h"
#include "core/insertion/text_insertion.h"
#include "fakes/virtual_clock.h"
#include "platform_linux/wayland/wayland_keystrokes.h"

namespace quillory {
namespace {

TEST(UnreachableClipboard, APasteWithNoWayToTheClipboardFailsInsteadOfSayingCopied) {
    ClipboardTextInserter inserter(std::make_shared<NoKeystrokesKeyboard>(), std::make_shared<UnreachableClipboard>(),
                                   std::make_shared<test::VirtualClock>());
    try {
        inserter.paste_text("dictated words");
        FAIL() << "reported as pasted";
    } catch (const TextLeftOnClipboard& e) {
        FAIL() << "reported as left on the clipboard: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("clipboard in the background"), std::string::npos) << e.what();
    }
    EXPECT_EQ(inserter.get_selected_text(), "") << "no selection can be read either";
}

}  // namespace
}  // namespace quillory
