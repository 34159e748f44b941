#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/insertion/app_context.h"
#include "core/insertion/clipboard_text_inserter.h"
#include "core/insertion/text_insertion.h"
#include "desktop_qt/qt_clipboard.h"
#include "desktop_qt/qt_serving_clock.h"
#include "field_helper_process.h"
#include "support/rig.h"

// Xlib's macros (None, Bool, Status) clash with the headers above, so it comes last.
#include "platform_linux/x11/x11_active_window.h"
#include "platform_linux/x11/x11_display.h"
#include "platform_linux/x11/xtest_keyboard.h"

#include <X11/Xatom.h>

namespace quillory {
namespace {

using test::FieldHelper;

QApplication& application() {
    static int argc = 1;
    static char name[] = "integration_insertion";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

std::string png_image() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    image.setPixel(1, 1, qRgb(1, 2, 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Sends the chord through the real keyboard, then lets `after` act while the paste is
// still in flight (standing in for another client using the clipboard at that moment).
class KeyboardThen final : public Keyboard {
public:
    KeyboardThen(std::shared_ptr<Keyboard> keyboard, std::function<void()> after)
        : _keyboard(std::move(keyboard)), _after(std::move(after)) {}
    void post_copy() override { _keyboard->post_copy(); }
    void post_paste() override {
        _keyboard->post_paste();
        _after();
    }
    void post_undo() override { _keyboard->post_undo(); }

private:
    std::shared_ptr<Keyboard> _keyboard;
    std::function<void()> _after;
};

class InsertionOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("display");
        application();
        QGuiApplication::clipboard()->clear();  // each test starts from an empty clipboard
        keyboard = std::make_shared<XTestKeyboard>();
        clipboard = std::make_shared<QtClipboard>();
        helper = std::make_unique<FieldHelper>();
        helper->focus();
    }

    ClipboardTextInserter inserter() { return ClipboardTextInserter(keyboard, clipboard, clock); }

    std::shared_ptr<XTestKeyboard> keyboard;
    std::shared_ptr<QtClipboard> clipboard;
    std::shared_ptr<QtServingClock> clock = std::make_shared<QtServingClock>();
    std::unique_ptr<FieldHelper> helper;
    const std::string image = png_image();
};

TEST_F(InsertionOnX11, PasteInsertsExactlyTheTextAndTheClipboardKeepsEveryFormat) {
    helper->set_text("Start");
    helper->own_clipboard("what the user copied", image);
    auto insert = inserter();

    struct Step {
        std::string text;
        bool add_leading_space;
        std::string field;
    };
    for (const Step& step : {Step{"hello", true, "Start hello"}, Step{" world", true, "Start hello world"},
                             Step{"!", false, "Start hello world!"}, Step{"\xC3\xA9t\xC3\xA9", true,
                                                                         "Start hello world! \xC3\xA9t\xC3\xA9"}}) {
        insert.paste_text(step.text, step.add_leading_space);
        EXPECT_EQ(helper->wait_for_text(step.field), step.field) << "after pasting '" << step.text << "'";
    }

    const auto seen = helper->read_clipboard();
    EXPECT_EQ(seen.text, "what the user copied");
    EXPECT_EQ(seen.png, image);
    EXPECT_EQ(seen.transient_hint, "");
}

// The user still holds Shift when the text arrives: no chord goes out, and the text waits
// on the clipboard, readable by any application, until the user pastes it by hand.
TEST_F(InsertionOnX11, APasteRefusedForAHeldModifierLeavesTheTextOnTheClipboard) {
    helper->set_text("Start");
    helper->own_clipboard("what the user copied", image);
    auto insert = inserter();
    ASSERT_EQ(std::system("xdotool keydown 50"), 0);  // Shift_L, held by the user
    bool left_on_clipboard = false;
    try {
        insert.paste_text(" and more", false);
    } catch (const TextLeftOnClipboard&) {
        left_on_clipboard = true;
    }
    ASSERT_EQ(std::system("xdotool keyup 50"), 0);
    EXPECT_TRUE(left_on_clipboard);
    EXPECT_EQ(helper->read_clipboard().text, " and more");

    keyboard->post_paste();  // the user's own paste, once Shift is up
    EXPECT_EQ(helper->wait_for_text("Start and more"), "Start and more") << "pasted once, by the user";
}

TEST_F(InsertionOnX11, UndoTakesBackThePaste) {
    helper->set_text("keep");
    auto insert = inserter();
    insert.paste_text("drop");
    ASSERT_EQ(helper->wait_for_text("keep drop"), "keep drop");

    insert.undo();

    EXPECT_EQ(helper->wait_for_text("keep"), "keep");
}

TEST_F(InsertionOnX11, OurTemporaryTextIsMarkedTransientForClipboardManagers) {
    clipboard->set_transient_text("passing through");

    const auto seen = helper->read_clipboard();
    EXPECT_EQ(seen.text, "passing through");
    EXPECT_EQ(seen.transient_hint, "secret");

    clipboard->set_text("meant to stay");
    EXPECT_EQ(helper->read_clipboard().transient_hint, "");
}

TEST_F(InsertionOnX11, AClipboardChangedByAnotherClientDuringThePasteIsLeftAlone) {
    helper->own_clipboard("what the user copied", image);
    FieldHelper other;  // another client, copying while our text is still on the clipboard
    auto busy_keyboard = std::make_shared<KeyboardThen>(keyboard, [&] { other.own_clipboard("copied meanwhile", ""); });
    ClipboardTextInserter insert(busy_keyboard, clipboard, clock);

    insert.paste_text("hello");

    const auto seen = helper->read_clipboard();
    EXPECT_EQ(seen.text, "copied meanwhile");
    EXPECT_EQ(seen.png, "");
}

// Clipboard managers read the transient marker first to decide whether to keep an item;
// that read must not count as the application having read the pasted text.
TEST_F(InsertionOnX11, ReadingOnlyTheTransientMarkerIsNotReadingTheText) {
    clipboard->set_transient_text("passing through");
    EXPECT_FALSE(clipboard->transient_text_taken());
    EXPECT_EQ(helper->read_format(QtClipboard::TRANSIENT_HINT_FORMAT), "secret");
    EXPECT_FALSE(clipboard->transient_text_taken());
    EXPECT_EQ(helper->read_format("text/plain"), "passing through");
    EXPECT_TRUE(clipboard->transient_text_taken());
}

// An owner that does not answer: the snapshot gives up (one time-out of the toolkit, not
// one per format), says it is incomplete, and the paste neither clears the user's clipboard
// nor replaces it with the empty answers it got.
TEST_F(InsertionOnX11, AnOwnerThatDoesNotAnswerIsNeverReplacedByEmptyContent) {
    FieldHelper owner;
    owner.own_formats({{"text/plain", "what the user copied"},
                       {"text/html", "<b>what the user copied</b>"},
                       {"application/x-quillory-test", "more"}},
                      std::chrono::seconds(20));
    helper->focus();
    helper->set_text("Start");
    const ClipboardSnapshot saved = clipboard->snapshot();
    EXPECT_FALSE(saved.complete);
    EXPECT_TRUE(saved.empty()) << "nothing arrived, so nothing may go back";

    inserter().paste_text("hello");
    EXPECT_EQ(helper->wait_for_text("Start hello"), "Start hello");
    EXPECT_EQ(helper->read_format("text/plain"), " hello") << "the clipboard was emptied";
}

// An owner refuses a request whose time is older than its claim, and Qt asks with the time
// of the last event it handled: on a busy machine, before it has handled the notice of the
// new owner. The refusal lists no formats at all; taken for an empty clipboard, it made the
// paste clear what the user had copied.
TEST_F(InsertionOnX11, AnOwnerThatRefusesTheRequestIsNotTakenForAnEmptyClipboard) {
    FieldHelper owner;
    owner.own_refusing();
    helper->focus();
    helper->set_text("Start");
    const ClipboardSnapshot saved = clipboard->snapshot();
    EXPECT_FALSE(saved.complete);
    EXPECT_TRUE(saved.empty());

    inserter().paste_text("hello");
    EXPECT_EQ(helper->wait_for_text("Start hello"), "Start hello");
    EXPECT_EQ(helper->read_format("text/plain"), " hello") << "the clipboard was emptied";
}

TEST_F(InsertionOnX11, ASnapshotReadsOneImageFormatAndStaysWithinItsByteBudget) {
    const std::string text = "what the user copied";
    const std::string bmp = "BM" + std::string(200, '\x7f');
    helper->own_formats({{"text/plain", text}, {"image/png", image}, {"image/bmp", bmp}});

    const ClipboardSnapshot roomy = QtClipboard(NativePasteboard{}, SnapshotBudget{std::chrono::seconds(5), 1 << 20}).snapshot();
    EXPECT_TRUE(roomy.complete) << roomy.shortfall;
    EXPECT_EQ(roomy.formats.count("text/plain"), 1u);
    EXPECT_EQ(roomy.formats.count("image/png"), 1u);
    EXPECT_EQ(roomy.formats.count("image/bmp"), 0u) << "one image format is enough";

    const std::size_t just_the_text = text.size() + 10;
    const ClipboardSnapshot tight =
        QtClipboard(NativePasteboard{}, SnapshotBudget{std::chrono::seconds(5), just_the_text}).snapshot();
    EXPECT_FALSE(tight.complete);
    EXPECT_EQ(tight.formats.count("text/plain"), 1u);
    EXPECT_EQ(tight.formats.count("image/png"), 0u);
}

TEST_F(InsertionOnX11, SelectedTextIsReadAndTheClipboardRestored) {
    helper->set_text("select me please");
    helper->select_all();
    helper->own_clipboard("what the user copied", image);

    EXPECT_EQ(inserter().get_selected_text(), "select me please");

    const auto seen = helper->read_clipboard();
    EXPECT_EQ(seen.text, "what the user copied");
    EXPECT_EQ(seen.png, image);
}

TEST_F(InsertionOnX11, NothingSelectedReadsAsEmptyAndAnEmptyClipboardStaysEmpty) {
    helper->set_text("no selection here");

    EXPECT_EQ(inserter().get_selected_text(), "");

    const auto seen = helper->read_clipboard();
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.png, "");
}

TEST_F(InsertionOnX11, ThePasteKeyFollowsTheCurrentKeyboardLayout) {
    // In Dvorak the key that types "v" on a US keyboard types "k" (Control+K does not paste).
    ASSERT_EQ(std::system("setxkbmap dvorak"), 0);
    helper->set_text("layout");
    inserter().paste_text("dvorak");
    const auto field = helper->wait_for_text("layout dvorak");
    ASSERT_EQ(std::system("setxkbmap us"), 0);
    EXPECT_EQ(field, "layout dvorak");
}

TEST_F(InsertionOnX11, AWorkerThreadReadsTheClipboardThroughTheGuiThread) {
    helper->own_clipboard("read from a worker", "");
    std::string read;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        read = clipboard->get_text();
        done = true;
    });
    const bool in_time = test::serve_until([&] { return done.load(); }, std::chrono::seconds(5));
    if (!in_time) test::serve_until([&] { return done.load(); }, std::chrono::minutes(1));
    worker.join();

    EXPECT_TRUE(in_time);
    EXPECT_EQ(read, "read from a worker");
}

TEST(ActiveWindowOnX11, TheFocusedWindowsClassNamesTheApplication) {
    QUILLORY_REQUIRE_RIG("display");
    application();
    FieldHelper mail("Geary");
    mail.focus();

    EXPECT_EQ(x11_active_window_class(), "Geary");
    EXPECT_EQ(AppContext([] { return x11_active_window_class(); }).get_cleanup_context(), "email");
}

TEST(ActiveWindowOnX11, TheWindowManagersActiveWindowComesFirst) {
    QUILLORY_REQUIRE_RIG("display");
    application();
    FieldHelper mail("Geary");
    FieldHelper terminal("kitty");
    mail.focus();
    const auto display = open_x11_display();
    ASSERT_TRUE(display);
    const Atom active = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    const Window root = DefaultRootWindow(display.get());
    unsigned long window = terminal.window();
    XChangeProperty(display.get(), root, active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&window), 1);
    XSync(display.get(), False);

    const std::string name = x11_active_window_class();

    XDeleteProperty(display.get(), root, active);
    XSync(display.get(), False);
    EXPECT_EQ(name, "kitty");
    EXPECT_EQ(x11_active_window_class(), "Geary");
}

// ---- the keys a window gets, by its kind ----

// Collects what the helper's field received until it holds `count` key presses.
std::string keys_received(FieldHelper& field, std::size_t count) {
    std::string all;
    std::size_t seen = 0;
    test::serve_until(
        [&] {
            const std::string more = field.keys();
            if (!more.empty()) {
                all += (all.empty() ? "" : " ") + more;
                seen = static_cast<std::size_t>(std::count(all.begin(), all.end(), ' ')) + 1;
            }
            return seen >= count;
        },
        std::chrono::seconds(5));
    return all;
}

struct WindowKeysCase {
    const char* name;
    const char* window_class;
    const char* chords;
};

class WindowKeys : public ::testing::TestWithParam<WindowKeysCase> {};

TEST_P(WindowKeys, CopyAndPasteSuitTheFocusedWindow) {
    QUILLORY_REQUIRE_RIG("display");
    application();
    FieldHelper window(GetParam().window_class);
    window.focus();
    window.keys();
    XTestKeyboard keyboard;
    keyboard.post_copy();
    keyboard.post_paste();
    EXPECT_EQ(keys_received(window, 2), GetParam().chords);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowKeys,
    ::testing::Values(WindowKeysCase{"Xterm", "XTerm", "Ctrl+Shift+C Ctrl+Shift+V"},
                      WindowKeysCase{"Kitty", "kitty", "Ctrl+Shift+C Ctrl+Shift+V"},
                      WindowKeysCase{"GnomeTerminal", "Gnome-terminal", "Ctrl+Shift+C Ctrl+Shift+V"},
                      WindowKeysCase{"TextEditor", "Gedit", "Ctrl+C Ctrl+V"},
                      // Code editors are "code" for the cleanup but no terminals.
                      WindowKeysCase{"CodeEditor", "Code", "Ctrl+C Ctrl+V"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WindowKeysOnX11, ATerminalGetsNoUndoChord) {
    QUILLORY_REQUIRE_RIG("display");
    application();
    FieldHelper terminal("kitty");
    terminal.focus();
    terminal.keys();
    XTestKeyboard keyboard;
    EXPECT_THROW(keyboard.post_undo(), std::runtime_error);
    keyboard.post_copy();  // a chord that does go out, so the log has arrived when it shows
    EXPECT_EQ(keys_received(terminal, 1), "Ctrl+Shift+C");
}

TEST(WindowKeysOnX11, AModifierTheUserStillHoldsMeansNothingIsSent) {
    QUILLORY_REQUIRE_RIG("display");
    application();
    FieldHelper field("Gedit");
    field.focus();
    XTestKeyboard keyboard;
    ASSERT_EQ(std::system("xdotool keydown 50"), 0);  // Shift_L, held by the user
    field.keys();
    std::string refusal;
    try {
        keyboard.post_copy();
    } catch (const std::runtime_error& e) {
        refusal = e.what();
    }
    ASSERT_EQ(std::system("xdotool keyup 50"), 0);
    EXPECT_NE(refusal.find("Shift_L"), std::string::npos) << refusal;
    // Once the key is up the chord goes out, with Control alone.
    keyboard.post_copy();
    EXPECT_EQ(keys_received(field, 1), "Ctrl+C");
}

}  // namespace
}  // namespace quillory
