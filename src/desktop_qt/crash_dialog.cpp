#include "desktop_qt/crash_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <memory>

namespace quillory {
namespace {

bool display_available() {
#if defined(__APPLE__)
    return true;
#else
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
#endif
}

}  // namespace

void show_qt_crash_dialog(const std::string& text) {
    try {
        if (!display_available()) return;
        // The failure may come before the application object exists (or after it ended).
        std::unique_ptr<QApplication> own_app;
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "quillory";
            static char* argv[] = {name, nullptr};
            own_app = std::make_unique<QApplication>(argc, argv);
        }
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillory Error"), QString::fromStdString(text));
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.exec();
    } catch (...) {
        // The dialog is a courtesy; the exit happens anyway.
    }
}

}  // namespace quillory
