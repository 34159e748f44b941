#pragma once

#include <memory>

#include "core/platform/notifier.h"

class QSystemTrayIcon;

namespace quillory {

// A notifier that the desktop closes before the Qt application goes away; afterwards
// `notify` does nothing, so a worker still holding it at exit is harmless.
class ClosableNotifier : public Notifier {
public:
    virtual void close() = 0;
};

// The platform's notification channel: freedesktop notifications over D-Bus on Linux, the
// User Notifications service on macOS (the tray icon's messages for a program started
// outside its application bundle). `tray` lives until `close` is called.
std::shared_ptr<ClosableNotifier> make_platform_notifier(QSystemTrayIcon* tray);

}  // namespace quillory
