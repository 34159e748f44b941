#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "desktop_qt/closable_notifier.h"

namespace quillory {

// Posts freedesktop notifications (org.freedesktop.Notifications.Notify) on the session
// bus. QDBusConnection is thread-safe, so any thread may call `notify`; the call is sent
// without waiting for the reply. The app name is the notification's title, the summary its
// subtitle and the body its message.
class DbusNotifier final : public ClosableNotifier {
public:
    void notify(const Notification& notification) override;
    void close() override;

private:
    bool _server_takes_markup();

    std::mutex _mutex;  // held while sending, so `close` waits for a send under way
    bool _closed = false;
    std::optional<bool> _body_markup;
};

}  // namespace quillory
