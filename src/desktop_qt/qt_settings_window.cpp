#include "desktop_qt/qt_settings_window.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include <exception>
#include <iostream>
#include <utility>

#include "desktop_qt/bring_to_front.h"
#include "core/settings/settings_texts.h"

namespace quillory {
namespace {

namespace texts = settings_texts;

// The app's dark look: background 0.12, label text 0.85, hint text 0.5.
const QColor BACKGROUND = QColor::fromRgbF(0.12f, 0.12f, 0.12f);
const QColor LABEL_TEXT = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
const QColor HINT_TEXT = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
const QColor FIELD_BACKGROUND = QColor::fromRgbF(0.18f, 0.18f, 0.18f);
const QColor BUTTON_BACKGROUND = QColor::fromRgbF(0.24f, 0.24f, 0.24f);

QPalette dark_palette() {
    QPalette palette;
    palette.setColor(QPalette::Window, BACKGROUND);
    palette.setColor(QPalette::WindowText, LABEL_TEXT);
    palette.setColor(QPalette::Base, FIELD_BACKGROUND);
    palette.setColor(QPalette::Text, LABEL_TEXT);
    palette.setColor(QPalette::Button, BUTTON_BACKGROUND);
    palette.setColor(QPalette::ButtonText, LABEL_TEXT);
    palette.setColor(QPalette::PlaceholderText, HINT_TEXT);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, HINT_TEXT);
    return palette;
}

QFont system_font(int pixels, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Geometry given as on the desktop it was laid out for: x, the distance of the control's top
// edge below the window's top edge, width, height.
void place(QWidget* widget, int x, int top, int width, int height) { widget->setGeometry(x, top, width, height); }

QLabel* label(QWidget* parent, const std::string& text, int pixels, bool bold, const QColor& color) {
    auto* made = new QLabel(QString::fromStdString(text), parent);  // owned by `parent`
    made->setFont(system_font(pixels, bold));
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, color);
    made->setPalette(palette);
    return made;
}

QPushButton* button(QWidget* parent, const char* text) {
    auto* made = new QPushButton(QString::fromUtf8(text), parent);  // owned by `parent`
    made->setAutoDefault(false);
    return made;
}

}  // namespace

QtSettingsWindow::QtSettingsWindow(const std::optional<std::string>& groq_key,
                                   const std::optional<std::string>& google_key,
                                   std::shared_ptr<const KeyTester> tester,
                                   MainThreadHandBack::PostToMain post_to_main, SaveKeysCallback on_save)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint) {
    setWindowTitle(QString::fromUtf8(texts::WINDOW_TITLE));
    setFixedSize(WIDTH, HEIGHT);
    setPalette(dark_palette());
    setAutoFillBackground(true);

    // Rows measured from the top edge; the button row sits 20 above the bottom edge.
    place(label(this, texts::GROQ_TITLE, 13, true, LABEL_TEXT), 20, 50 - 20, 200, 20);
    _groq = _add_key_row(KeyKind::groq, 0, groq_key);
    place(label(this, texts::GOOGLE_TITLE, 13, true, LABEL_TEXT), 20, 160 - 20, 200, 20);
    _google = _add_key_row(KeyKind::google, 110, google_key);

    _cancel = button(this, texts::CANCEL_BUTTON);
    place(_cancel, WIDTH - 190, HEIGHT - 20 - 32, 80, 32);
    _save = button(this, texts::SAVE_BUTTON);
    place(_save, WIDTH - 100, HEIGHT - 20 - 32, 80, 32);

    _form = std::make_unique<SettingsForm>(*this, std::move(tester), std::move(post_to_main), std::move(on_save));
    connect(_groq.test, &QPushButton::clicked, this, [this] { _guarded("test", [this] { _form->test_key(KeyKind::groq); }); });
    connect(_google.test, &QPushButton::clicked, this,
            [this] { _guarded("test", [this] { _form->test_key(KeyKind::google); }); });
    connect(_save, &QPushButton::clicked, this, [this] { _guarded("save", [this] { _form->save(); }); });
    connect(_cancel, &QPushButton::clicked, this, [this] { _guarded("cancel", [this] { _form->cancel(); }); });

    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    move(screen.x() + (screen.width() - WIDTH) / 2, screen.y() + (screen.height() - HEIGHT) / 2);
}

QtSettingsWindow::~QtSettingsWindow() = default;

QtSettingsWindow::KeyRow QtSettingsWindow::_add_key_row(KeyKind kind, int top_offset,
                                                        const std::optional<std::string>& stored) {
    KeyRow row;
    row.field = new QLineEdit(this);  // owned by the window
    row.field->setEchoMode(QLineEdit::Password);
    row.field->setPlaceholderText(QString::fromUtf8(kind == KeyKind::groq ? texts::GROQ_PLACEHOLDER
                                                                          : texts::GOOGLE_PLACEHOLDER));
    if (stored && !stored->empty()) row.field->setText(QString::fromStdString(*stored));
    place(row.field, 20, top_offset + 80 - 24, 310, 24);

    row.test = button(this, texts::TEST_BUTTON);
    place(row.test, 340, top_offset + 80 - 24, 80, 24);

    const int hint_width = kind == KeyKind::groq ? 300 : 400;
    QLabel* hint = label(this, texts::hint_line(kind), 11, false, HINT_TEXT);
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    place(hint, 20, top_offset + 100 - 16, hint_width, 16);

    row.status = label(this, "", 11, false, LABEL_TEXT);
    const int status_top = kind == KeyKind::groq ? 120 : 228 - 110;
    place(row.status, 20, top_offset + status_top - 16, 400, 16);
    return row;
}

void QtSettingsWindow::_guarded(const char* what, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        std::cout << "[Settings] The " << what << " action failed: " << e.what() << std::endl;
    } catch (...) {
        std::cout << "[Settings] The " << what << " action failed" << std::endl;
    }
}

std::string QtSettingsWindow::key_text(KeyKind kind) const { return _row(kind).field->text().toStdString(); }

void QtSettingsWindow::set_status(KeyKind kind, const std::string& text) {
    _row(kind).status->setText(QString::fromStdString(text));
}

void QtSettingsWindow::set_test_enabled(KeyKind kind, bool enabled) { _row(kind).test->setEnabled(enabled); }

void QtSettingsWindow::close_window() { close(); }

QLineEdit* QtSettingsWindow::key_field(KeyKind kind) const { return _row(kind).field; }
QPushButton* QtSettingsWindow::test_button(KeyKind kind) const { return _row(kind).test; }
QLabel* QtSettingsWindow::status_line(KeyKind kind) const { return _row(kind).status; }

QtSettingsWindows::QtSettingsWindows(std::shared_ptr<const KeyTester> tester,
                                     MainThreadHandBack::PostToMain post_to_main)
    : _tester(std::move(tester)), _post_to_main(std::move(post_to_main)) {}

QtSettingsWindows::~QtSettingsWindows() = default;

QtSettingsWindow* QtSettingsWindows::active_window() const {
    return _latest && _latest->isVisible() ? _latest.get() : nullptr;
}

void QtSettingsWindows::show_settings_window(const std::optional<std::string>& groq_key,
                                             const std::optional<std::string>& google_key,
                                             SaveKeysCallback on_save) {
    QtSettingsWindow* window = active_window();
    if (!window) {
        // The previous window goes now; a test still running for it finds it gone.
        _latest.reset();
        _latest = std::make_unique<QtSettingsWindow>(groq_key, google_key, _tester, _post_to_main, std::move(on_save));
        window = _latest.get();
    }
    bring_application_to_front();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillory
