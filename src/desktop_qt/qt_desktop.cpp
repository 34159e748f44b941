#include "desktop_qt/qt_desktop.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMetaObject>
#include <QString>

#include <iostream>

#include "desktop_qt/bring_to_front.h"
#include "desktop_qt/title_icon.h"

namespace quillory {
namespace {

// Notes the application's quit request. Qt closes the open windows (a modal alert among
// them, as if its single button had been chosen) and ends every event loop, the modal ones
// first; whoever waited on an alert learns here that nobody answered it.
class QuitWatcher final : public QObject {
public:
    explicit QuitWatcher(bool& quitting) : _quitting(quitting) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) _quitting = true;
        return false;
    }

private:
    bool& _quitting;
};

// The idle icon, white on transparent, whose shape alone matters.
bool is_template_status_image(const std::filesystem::path& image) { return image.filename() == "icon_white.png"; }

}  // namespace

QtDesktop::QtDesktop()
    : _main_thread(std::this_thread::get_id()),
      _posted([this](const std::function<void()>& work) { _guarded(work); }),
      _menu([this](const std::function<void()>& handler) { _guarded(handler); }, [this] { quit(); }),
      _notifier(make_platform_notifier(&_tray)),
      _quit_watcher(std::make_unique<QuitWatcher>(_quitting)) {
    QCoreApplication::instance()->installEventFilter(_quit_watcher.get());
    // A tray app has no windows whose closing should end it.
    QApplication::setQuitOnLastWindowClosed(false);
    _tray.setToolTip(QStringLiteral("Quillory"));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::cout << "[Desktop] No system tray is available; the status icon will appear when one starts\n";
    }
}

QtDesktop::~QtDesktop() {
    _notifier->close();
    _tray.setContextMenu(nullptr);
    _tray.hide();
}

void QtDesktop::_show_tray() {
    if (!_tray.isVisible()) _tray.show();
}

void QtDesktop::set_status_image(const std::filesystem::path& image) {
    QIcon icon(QString::fromStdString(image.string()));
    // The white icon is a template on macOS: the menu bar tints it to stay visible on a
    // light bar as on a dark one. The coloured state icons keep their colours.
    icon.setIsMask(is_template_status_image(image));
    _tray.setIcon(icon);
    _show_tray();
}

void QtDesktop::set_status_title(const std::string& title) {
    // Trays (StatusNotifier, XEmbed) show only an icon: the title is drawn into it.
    _tray.setIcon(render_title_icon(QString::fromStdString(title)));
    _tray.setToolTip(QStringLiteral("Quillory ") + QString::fromStdString(title));
    _show_tray();
}

void QtDesktop::set_menu(const MenuModel& menu) {
    if (_menu.show(menu)) _tray.setContextMenu(_menu.menu());
}

Desktop::TimerId QtDesktop::_start_timer(std::chrono::milliseconds interval, bool single_shot,
                                         std::function<void()> handler) {
    const TimerId id = _next_timer++;
    auto* timer = new QTimer(&_context);  // owned by its parent
    timer->setInterval(static_cast<int>(interval.count()));
    timer->setSingleShot(single_shot);
    QObject::connect(timer, &QTimer::timeout, &_context, [this, id, single_shot, handler = std::move(handler)] {
        if (single_shot) cancel_timer(id);  // deleted later, after this handler returns
        _guarded(handler);
    });
    _timers[id] = timer;
    timer->start();
    return id;
}

Desktop::TimerId QtDesktop::start_repeating_timer(std::chrono::milliseconds period, std::function<void()> handler) {
    return _start_timer(period, false, std::move(handler));
}

Desktop::TimerId QtDesktop::start_one_shot_timer(std::chrono::milliseconds delay, std::function<void()> handler) {
    return _start_timer(delay, true, std::move(handler));
}

void QtDesktop::cancel_timer(TimerId id) {
    auto found = _timers.find(id);
    if (found == _timers.end()) return;
    found->second->stop();
    found->second->deleteLater();  // a timer may cancel itself from its own handler
    _timers.erase(found);
}

void QtDesktop::post_to_main(std::function<void()> work) {
    _posted.post(std::move(work));
}

bool QtDesktop::is_main_thread() const { return std::this_thread::get_id() == _main_thread; }

void QtDesktop::notify(const Notification& notification) { _notifier->notify(notification); }

std::shared_ptr<Notifier> QtDesktop::notifier() { return _notifier; }

bool QtDesktop::alert(const std::string& title, const std::string& message, const AlertButtons& buttons) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(message));
    box.setTextFormat(Qt::PlainText);  // messages may carry user text: never markup
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* ok = box.addButton(buttons.ok.empty() ? QStringLiteral("OK") : QString::fromStdString(buttons.ok),
                                    QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    if (!buttons.cancel.empty()) {
        box.setEscapeButton(box.addButton(QString::fromStdString(buttons.cancel), QMessageBox::RejectRole));
    }
    bring_application_to_front();
    box.exec();
    // Quitting closes the box as if OK had been chosen; that answer is nobody's.
    return !_quitting && box.clickedButton() == ok;
}

std::optional<std::string> QtDesktop::ask_text(const std::string& title, const std::string& message,
                                               const std::string& default_text, bool secure) {
    QInputDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setLabelText(QString::fromStdString(message));
    dialog.setTextEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(QString::fromStdString(default_text));
    // The message may carry user text: never markup.
    for (auto* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    bring_application_to_front();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

bool QtDesktop::modal_dialog_open() const { return QApplication::activeModalWidget() != nullptr; }

void QtDesktop::_guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        // Exceptions must not cross Qt's event loop; the failure ends the loop instead and
        // reaches the caller of `run`.
        if (!_failure) _failure = std::current_exception();
        _quitting = true;
        QCoreApplication::exit(1);
    }
}

int QtDesktop::run() {
    _quitting = false;
    const int status = QApplication::exec();
    if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
    return status;
}

void QtDesktop::quit() { QCoreApplication::quit(); }

}  // namespace quillory
