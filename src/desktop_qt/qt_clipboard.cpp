#include "desktop_qt/qt_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <array>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quillory {
namespace {

QClipboard* system_clipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw std::runtime_error("the clipboard needs a running QGuiApplication");
    }
    return QGuiApplication::clipboard();
}

// Runs `work` on the GUI thread and waits for it, carrying its result or its exception back.
template <typename Work>
auto on_gui_thread(Work work) -> decltype(work()) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw std::runtime_error("the clipboard needs a running QGuiApplication");
    if (QThread::currentThread() == app->thread()) return work();

    using Result = decltype(work());
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    result = work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
        return result;
    }
}

// Content that notes when an application first reads it (on X11 the read is served from
// this process, through `retrieveData`).
class TransientMimeData final : public QMimeData {
public:
    bool taken() const { return _taken; }

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
        _taken = true;
        return QMimeData::retrieveData(mime_type, type);
    }

private:
    mutable bool _taken = false;
};

bool on_x11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Qt learns of another client's copy from a notification in its event queue: until it has
// handled it, it reads the previous owner's cached list of formats, and it claims the
// clipboard with the time of the last event it handled, which the X server ignores when it
// is older than the new owner's claim. A copy made a moment ago may still sit unhandled, so
// handle it first: asking for the clipboard's owner is a round trip that puts every earlier
// notification in the queue, then the queue is handled without user input or timers, so
// none of the app's own work runs in between.
void catch_up_with_window_system(QClipboard* clipboard) {
    if (!on_x11()) return;
    static_cast<void>(clipboard->mimeData());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

}  // namespace

bool is_clipboard_bookkeeping_format(const std::string& format) {
    static constexpr std::array<std::string_view, 10> BOOKKEEPING{
        "TARGETS", "MULTIPLE",         "TIMESTAMP",        "SAVE_TARGETS",          "DELETE",
        "INCR",    "INSERT_SELECTION", "INSERT_PROPERTY",  "application/x-qt-image", "CLIPBOARD_MANAGER"};
    for (const auto bookkeeping : BOOKKEEPING) {
        if (format == bookkeeping) return true;
    }
    return false;
}

QtClipboard::QtClipboard(NativePasteboard native) : _native(std::move(native)) {
    _data_changed = QObject::connect(system_clipboard(), &QClipboard::dataChanged,
                                     [this] { _on_data_changed(); });
}

QtClipboard::~QtClipboard() { QObject::disconnect(_data_changed); }

std::string QtClipboard::get_text() {
    return on_gui_thread([] {
        QClipboard* clipboard = system_clipboard();
        catch_up_with_window_system(clipboard);
        return clipboard->text().toStdString();
    });
}

void QtClipboard::set_text(const std::string& text) {
    on_gui_thread([&] {
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromStdString(text));
        _write(data.release());
    });
}

void QtClipboard::set_transient_text(const std::string& text) {
    on_gui_thread([&] {
        if (_native.set_transient_text) {
            _native.set_transient_text(text);
            _holding = false;
            _ours.clear();
            _transient.clear();
            return;
        }
        auto data = std::make_unique<TransientMimeData>();
        data->setText(QString::fromStdString(text));
        data->setData(QString::fromLatin1(TRANSIENT_HINT_FORMAT), QByteArray(TRANSIENT_HINT_VALUE));
        _transient = data.get();
        _write(data.release());
        // On X11 the server ignores an ownership claim older than the current owner's, and
        // Qt only warns about it; a paste must not go ahead with someone else's content.
        if (on_x11() && !_still_holding()) throw std::runtime_error("the X server did not hand us the clipboard");
    });
}

ClipboardSnapshot QtClipboard::snapshot() {
    return on_gui_thread([] {
        ClipboardSnapshot saved;
        QClipboard* clipboard = system_clipboard();
        catch_up_with_window_system(clipboard);
        const QMimeData* data = clipboard->mimeData();
        if (!data) return saved;
        for (const QString& format : data->formats()) {
            std::string name = format.toStdString();
            if (is_clipboard_bookkeeping_format(name)) continue;
            const QByteArray bytes = data->data(format);
            saved.formats.emplace(std::move(name), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }
        return saved;
    });
}

void QtClipboard::restore(const ClipboardSnapshot& snapshot) {
    on_gui_thread([&] {
        if (snapshot.empty()) {
            _writing = true;
            system_clipboard()->clear();
            _writing = false;
            _holding = false;
            _ours.clear();
            ++_changes;
            return;
        }
        auto data = std::make_unique<QMimeData>();
        for (const auto& [format, bytes] : snapshot.formats) {
            data->setData(QString::fromStdString(format),
                          QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
        _write(data.release());
    });
}

std::uint64_t QtClipboard::change_count() {
    if (_native.change_count) return _native.change_count();
    return on_gui_thread([this] {
        _notice_loss();
        return _changes;
    });
}

bool QtClipboard::transient_text_taken() {
    return on_gui_thread([this] {
        // Replaced, or gone with the clipboard: nobody is going to read it any more.
        const auto* transient = static_cast<const TransientMimeData*>(_transient.data());
        if (transient == nullptr || !_still_holding() || _ours.data() != transient) return true;
        return transient->taken();
    });
}

// Takes ownership of `data` (QClipboard deletes it when it is replaced).
void QtClipboard::_write(QMimeData* data) {
    QClipboard* clipboard = system_clipboard();
    catch_up_with_window_system(clipboard);
    _writing = true;
    clipboard->setMimeData(data);
    _writing = false;
    _ours = data;
    _holding = true;
    ++_changes;
}

bool QtClipboard::_still_holding() const {
    return _ours && system_clipboard()->mimeData() == _ours.data();
}

void QtClipboard::_notice_loss() {
    if (_holding && !_still_holding()) {
        _holding = false;
        _ours.clear();
        ++_changes;
    }
}

void QtClipboard::_on_data_changed() {
    if (_writing) return;
    if (_holding) {
        _notice_loss();
    } else {
        ++_changes;
    }
}

}  // namespace quillory
