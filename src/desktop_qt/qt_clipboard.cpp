#include "desktop_qt/qt_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QElapsedTimer>

#if defined(Q_OS_LINUX)
#include <xcb/xcb.h>
#endif

#include <array>
#include <exception>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

// Content that notes when an application first reads its text (on X11 the read is served
// from this process, through `retrieveData`). Clipboard managers read the transient marker
// first to decide whether to keep an item; that read is not the paste.
class TransientMimeData final : public QMimeData {
public:
    bool taken() const { return _taken; }

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
        if (mime_type.startsWith(QStringLiteral("text/"))) _taken = true;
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
// handle it first: asking for the clipboard's owner is a round trip that brings every
// earlier notification in, then the queue is handled without user input or timers, so none
// of the app's own work runs in between. Qt's event thread hands what came in to that queue
// on its own schedule, so on a busy machine the notice can still be missing here; the
// snapshot allows for that.
void catch_up_with_window_system(QClipboard* clipboard) {
    if (!on_x11()) return;
    static_cast<void>(clipboard->mimeData());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

// Whether another client owns the clipboard now, asked of the X server itself: Qt's view
// may lag behind. False off X11 and while we own it, where an empty list is what it says.
bool another_client_owns_clipboard(QClipboard* clipboard) {
#if defined(Q_OS_LINUX)
    if (!on_x11() || clipboard->ownsClipboard()) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return false;
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> name(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 9, "CLIPBOARD"), nullptr), &std::free);
    if (!name || name->atom == XCB_ATOM_NONE) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, name->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
#else
    static_cast<void>(clipboard);
    return false;
#endif
}

}  // namespace

QtClipboard::QtClipboard(NativePasteboard native, SnapshotBudget budget)
    : _native(std::move(native)), _budget(budget) {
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

namespace {

std::vector<QString> formats_worth_saving(const QStringList& offered) {
    std::vector<std::string> names;
    for (const QString& format : offered) names.push_back(format.toStdString());
    std::vector<QString> chosen;
    for (const std::string& name : quillory::formats_to_save(names)) chosen.push_back(QString::fromStdString(name));
    return chosen;
}

}  // namespace

ClipboardSnapshot QtClipboard::snapshot() {
    if (_native.snapshot) return on_gui_thread([this] { return _native.snapshot(_budget); });
    return on_gui_thread([budget = _budget] {
        ClipboardSnapshot saved;
        QClipboard* clipboard = system_clipboard();
        catch_up_with_window_system(clipboard);
        QElapsedTimer elapsed;
        elapsed.start();
        const auto out_of_time = [&] { return elapsed.elapsed() >= budget.time.count(); };
        const QMimeData* data = clipboard->mimeData();
        QStringList offered = data ? data->formats() : QStringList();
        // An owner lists at least its bookkeeping targets; nothing at all from an owner is a
        // refusal. Qt asks with the time of the last event it handled, and until it has
        // handled the notice of the new owner (its event thread can be late on a busy
        // machine) that time is older than the owner's claim, which the owner refuses.
        while (offered.isEmpty() && !out_of_time() && another_client_owns_clipboard(clipboard)) {
            QThread::msleep(5);
            catch_up_with_window_system(clipboard);
            data = clipboard->mimeData();
            offered = data ? data->formats() : QStringList();
        }
        if (out_of_time()) {
            // Even the list of formats was late: the owner is not answering, and an empty
            // list does not mean an empty clipboard.
            saved.complete = false;
            saved.shortfall = "the clipboard's owner did not list its formats in time";
            return saved;
        }
        std::size_t bytes_read = 0;
        for (const QString& format : formats_worth_saving(offered)) {
            const std::string name = format.toStdString();
            if (out_of_time()) {
                saved.complete = false;
                saved.shortfall = "out of time before " + name;
                break;
            }
            const QByteArray bytes = data->data(format);
            if (out_of_time()) {
                // A read that ran into the owner's time-out may have come back empty or short.
                saved.complete = false;
                saved.shortfall = "the clipboard's owner did not hand over " + name + " in time";
                break;
            }
            const auto size = static_cast<std::size_t>(bytes.size());
            if (size > budget.bytes - bytes_read) {
                saved.complete = false;
                saved.shortfall = name + " is larger than the " + std::to_string(budget.bytes) + " bytes kept";
                continue;  // a smaller format may still fit
            }
            bytes_read += size;
            saved.formats.emplace(name, std::string(bytes.constData(), size));
        }
        return saved;
    });
}

void QtClipboard::restore(const ClipboardSnapshot& snapshot) {
    on_gui_thread([&] {
        if (_native.restore) {
            _native.restore(snapshot);
            _holding = false;
            _ours.clear();
            _transient.clear();
            return;
        }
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
