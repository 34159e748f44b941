#include "desktop_qt/tray_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <mutex>

namespace quillory {
namespace {

class TrayNotifier final : public ClosableNotifier {
public:
    explicit TrayNotifier(QSystemTrayIcon* tray) : _tray(tray) {}

    void notify(const Notification& notification) override {
        std::lock_guard lock(_mutex);
        if (_closed || !_tray) return;
        const QString title = QString::fromStdString(notification.subtitle.empty() ? notification.title : notification.subtitle);
        const QString message = QString::fromStdString(notification.message);
        // The tray icon belongs to the main thread: the message is shown from there.
        QMetaObject::invokeMethod(
            _tray.data(), [tray = _tray, title, message] {
                if (tray) tray->showMessage(title, message);
            },
            Qt::QueuedConnection);
    }

    void close() override {
        std::lock_guard lock(_mutex);
        _closed = true;
    }

private:
    std::mutex _mutex;
    bool _closed = false;
    QPointer<QSystemTrayIcon> _tray;
};

}  // namespace

std::shared_ptr<ClosableNotifier> make_tray_notifier(QSystemTrayIcon* tray) {
    return std::make_shared<TrayNotifier>(tray);
}

}  // namespace quillory
