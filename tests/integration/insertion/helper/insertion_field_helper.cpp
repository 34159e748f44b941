// A small X client with one text field, driven by the insertion tests from another process
// over stdin/stdout. One command per line; texts travel hex-encoded so spaces and line
// breaks arrive exactly ("-" is the empty text):
//   focus                 give the window and its field the keyboard focus   -> ok
//   status                -> status <window active 0|1> <field focused 0|1>
//   text                  -> text <field text>
//   field                 -> field <x> <y> <width> <height> (the field on the screen)
//   set <text>            replace the field's text, cursor at its end        -> ok
//   select                select all of the field's text                     -> ok
//   own <text> <png>      put text and an image/png on the clipboard          -> ok
//   read                  -> clip <text> <image/png> <x-kde-passwordManagerHint>, each read
//                            afresh from the clipboard's owner
//   keys                  -> keys <the key presses the field got since the last "keys",
//                            space-separated, e.g. "Ctrl+C Ctrl+Shift+V">
//   readformat <format>   read that one format only                           -> data <bytes>
//   ownformats <delay ms> <format> <bytes> ...
//                         put these formats on the clipboard; each request for one is
//                         answered only after the delay (0: at once)           -> ok
//   ownrefusing           own the clipboard and refuse every request for it    -> ok
//   quit
// Started with --class NAME it carries that WM_CLASS class name.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include "refusing_owner.h"
#include "x_clipboard_reader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

QByteArray decode(const QByteArray& field) { return field == "-" ? QByteArray() : QByteArray::fromHex(field); }

QByteArray encode(const QByteArray& bytes) { return bytes.isEmpty() ? QByteArray("-") : bytes.toHex(); }

// One clipboard format as a fresh X client reads it (`target` names it for X); empty when
// it cannot be had. While this helper owns the clipboard it answers from its own content,
// which it could not serve to itself while it waits. (Qt asks the X server who the owner
// is and hands out our own content only when that is us; anyone else's is its proxy.)
QByteArray read_target(const std::string& target, const QString& format) {
    const QMimeData* current = QGuiApplication::clipboard()->mimeData();
    if (current != nullptr && !current->inherits("QXcbClipboardMime")) {
        return format == QStringLiteral("text/plain") ? current->text().toUtf8() : current->data(format);
    }
    const auto bytes = read_clipboard_target(target);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}

void reply(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Notes every key press the field receives, with the modifiers held, before the field acts
// on it; modifier keys pressed on their own are not noted.
class KeyLog final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int code = key->key();
            const bool modifier_only = code == Qt::Key_Shift || code == Qt::Key_Control || code == Qt::Key_Alt ||
                                       code == Qt::Key_Meta || code == Qt::Key_Super_L || code == Qt::Key_Super_R;
            if (!modifier_only) {
                if (!_keys.isEmpty()) _keys += ' ';
                _keys += QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText).toUtf8();
            }
        }
        return QObject::eventFilter(watched, event);
    }
    QByteArray take() { return std::exchange(_keys, QByteArray()); }

private:
    QByteArray _keys;
};

// Clipboard content whose owner takes its time (or hangs) before handing over any format.
class SlowMimeData final : public QMimeData {
public:
    explicit SlowMimeData(int delay_ms) : _delay_ms(delay_ms) {}

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
        if (_delay_ms > 0) QThread::msleep(static_cast<unsigned long>(_delay_ms));
        return QMimeData::retrieveData(mime_type, type);
    }

private:
    int _delay_ms;
};

class Helper {
public:
    Helper() : _edit(new QLineEdit(&_window)) {
        _edit->installEventFilter(&_key_log);
        auto* layout = new QVBoxLayout(&_window);
        layout->addWidget(_edit);
        // The end-to-end tests hold the Menu key (the Globe stand-in) while this field has
        // the focus; a context menu opened by it would take the keyboard from the field.
        _edit->setContextMenuPolicy(Qt::NoContextMenu);
        _window.resize(400, 80);
        _window.show();
        focus();
        _stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(_stdin.get(), &QSocketNotifier::activated, [this] { _read_input(); });
        reply("ready " + QByteArray::number(static_cast<qulonglong>(_window.winId())));
    }

    void focus() {
        _window.activateWindow();
        _window.raise();
        _edit->setFocus(Qt::OtherFocusReason);
    }

private:
    void _read_input() {
        char chunk[4096];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            QApplication::quit();
            return;
        }
        _pending.append(chunk, static_cast<qsizetype>(count));
        for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n')) {
            const QByteArray line = _pending.left(end);
            _pending.remove(0, end + 1);
            _handle(line.split(' '));
        }
    }

    void _handle(const QList<QByteArray>& words) {
        const QByteArray command = words.value(0);
        if (command == "focus") {
            focus();
            reply("ok");
        } else if (command == "status") {
            reply("status " + QByteArray(_window.isActiveWindow() ? "1" : "0") + " " +
                  QByteArray(_edit->hasFocus() ? "1" : "0"));
        } else if (command == "text") {
            reply("text " + encode(_edit->text().toUtf8()));
        } else if (command == "field") {
            const QRect box(_edit->mapToGlobal(QPoint(0, 0)), _edit->size());
            reply("field " + QByteArray::number(box.x()) + " " + QByteArray::number(box.y()) + " " +
                  QByteArray::number(box.width()) + " " + QByteArray::number(box.height()));
        } else if (command == "set") {
            _edit->setText(QString::fromUtf8(decode(words.value(1))));
            reply("ok");
        } else if (command == "select") {
            _edit->selectAll();
            reply("ok");
        } else if (command == "own") {
            auto* data = new QMimeData;
            data->setText(QString::fromUtf8(decode(words.value(1))));
            const QByteArray png = decode(words.value(2));
            if (!png.isEmpty()) data->setData("image/png", png);
            QGuiApplication::clipboard()->setMimeData(data);
            reply("ok");
        } else if (command == "read") {
            // Read as a fresh client reads, not through Qt's view: that keeps the formats it
            // last saw offered until its event thread hands over the notice of a new owner,
            // which can come late on a busy machine.
            reply("clip " + encode(read_target("UTF8_STRING", QStringLiteral("text/plain"))) + " " +
                  encode(read_target("image/png", QStringLiteral("image/png"))) + " " +
                  encode(read_target("x-kde-passwordManagerHint", QStringLiteral("x-kde-passwordManagerHint"))));
        } else if (command == "keys") {
            reply("keys " + encode(_key_log.take()));
        } else if (command == "readformat") {
            const QString format = QString::fromUtf8(decode(words.value(1)));
            const std::string target = format == QStringLiteral("text/plain") ? "UTF8_STRING" : format.toStdString();
            reply("data " + encode(read_target(target, format)));
        } else if (command == "ownformats") {
            auto* data = new SlowMimeData(words.value(1).toInt());
            for (qsizetype i = 2; i + 1 < words.size(); i += 2) {
                data->setData(QString::fromUtf8(decode(words.value(i))), decode(words.value(i + 1)));
            }
            QGuiApplication::clipboard()->setMimeData(data);
            reply("ok");
        } else if (command == "ownrefusing") {
            _refusing = std::make_unique<RefusingOwner>();
            _refusing_socket = std::make_unique<QSocketNotifier>(_refusing->socket(), QSocketNotifier::Read);
            QObject::connect(_refusing_socket.get(), &QSocketNotifier::activated, [this] { _refusing->answer_requests(); });
            reply("ok");
        } else if (command == "quit") {
            QApplication::quit();
        } else {
            reply("error unknown command");
        }
    }

    KeyLog _key_log;
    QWidget _window;
    QLineEdit* _edit;
    std::unique_ptr<QSocketNotifier> _stdin;
    QByteArray _pending;
    std::unique_ptr<RefusingOwner> _refusing;
    std::unique_ptr<QSocketNotifier> _refusing_socket;  // declared last: goes before the owner
};

}  // namespace

int main(int argc, char** argv) {
    QString window_class;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--class") window_class = QString::fromLocal8Bit(argv[i + 1]);
    }
    // The WM_CLASS class name comes from the application name.
    if (!window_class.isEmpty()) QCoreApplication::setApplicationName(window_class);
    QApplication app(argc, argv);
    Helper helper;
    return QApplication::exec();
}
