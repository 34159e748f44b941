#pragma once

#include <memory>

#include "desktop_qt/closable_notifier.h"

class QSystemTrayIcon;

namespace quillory {

// Notifications as the tray icon's messages, for a program that cannot use the system's
// notification service (on macOS, one that does not run from its application bundle).
// `tray` lives until `close` is called.
std::shared_ptr<ClosableNotifier> make_tray_notifier(QSystemTrayIcon* tray);

}  // namespace quillory
