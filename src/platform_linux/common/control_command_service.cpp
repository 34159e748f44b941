/*
 * Carries press, release and toggle commands over the session bus to the instance that already
 * runs. The sending function makes one blocking method call and turns the reply into an exit
 * status. On the receiving side the three slots meet in _deliver, which checks the mode name
 * before the callback given to the constructor sees an event. Calls can arrive only once serve has
 * succeeded, and the destructor takes back what serve registered.
 */
#include "platform_linux/common/control_command_service.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include <iostream>

namespace quillory {
namespace {

QString method_of(ModeEvent::Action action) {
    switch (action) {
        case ModeEvent::Action::press: return QStringLiteral("Press");
        case ModeEvent::Action::release: return QStringLiteral("Release");
        case ModeEvent::Action::toggle: return QStringLiteral("Toggle");
    }
    return QStringLiteral("Press");
}

std::string option_of(ModeEvent::Action action) {
    switch (action) {
        case ModeEvent::Action::press: return "--press";
        case ModeEvent::Action::release: return "--release";
        case ModeEvent::Action::toggle: return "--toggle";
    }
    return "--press";
}

}  // namespace

ControlCommandService::ControlCommandService(std::function<void(const ModeEvent&)> deliver)
    : _deliver_event(std::move(deliver)) {}

// _bus is set only after serve has succeeded, so an instance that found the name taken unregisters
// nothing here.
ControlCommandService::~ControlCommandService() {
    if (_bus) {
        _bus->unregisterObject(QString::fromLatin1(CONTROL_PATH));
        _bus->unregisterService(QString::fromLatin1(CONTROL_SERVICE));
    }
}

bool ControlCommandService::serve(QDBusConnection bus, std::string& error) {
    if (!bus.isConnected()) {
        error = "no session bus (" + bus.lastError().message().toStdString() + ")";
        return false;
    }
    // Exports only the slots marked Q_SCRIPTABLE. Their interface name comes from Q_CLASSINFO and
    // must stay equal to CONTROL_INTERFACE, or the sender's calls find no method.
    if (!bus.registerObject(QString::fromLatin1(CONTROL_PATH), this, QDBusConnection::ExportScriptableSlots)) {
        error = "could not serve " + std::string(CONTROL_PATH);
        return false;
    }
    // The name is taken last, so a sender that finds it also finds the object behind it; on
    // failure the object is withdrawn again.
    if (!bus.registerService(QString::fromLatin1(CONTROL_SERVICE))) {
        bus.unregisterObject(QString::fromLatin1(CONTROL_PATH));
        error = "another Quillory already holds " + std::string(CONTROL_SERVICE) + " on the session bus";
        return false;
    }
    _bus = bus;
    return true;
}

void ControlCommandService::Press(const QString& mode) { _deliver(mode, ModeEvent::Action::press); }
void ControlCommandService::Release(const QString& mode) { _deliver(mode, ModeEvent::Action::release); }
void ControlCommandService::Toggle(const QString& mode) { _deliver(mode, ModeEvent::Action::toggle); }

void ControlCommandService::_deliver(const QString& mode, ModeEvent::Action action) {
    const auto parsed = hotkey_mode_from_name(mode.toStdString());
    if (!parsed) {
        // Answers the D-Bus call being handled, so the slot must have been invoked over the bus.
        // The sender gets an error reply and returns 1.
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown mode '%1': dictate, command or friendly").arg(mode));
        return;
    }
    std::cout << "[Hotkey] Control command " << option_of(action) << " " << hotkey_mode_name(*parsed) << std::endl;
    _deliver_event(ModeEvent{*parsed, action});
}

int send_control_command(const ModeEvent& event, std::string& message) {
    const std::string what = option_of(event.action) + " " + std::string(hotkey_mode_name(event.mode));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        message = "quillory: cannot deliver " + what + ": no session bus to reach a running Quillory";
        return 3;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CONTROL_SERVICE), QString::fromLatin1(CONTROL_PATH),
                                                       QString::fromLatin1(CONTROL_INTERFACE), method_of(event.action));
    call << QString::fromUtf8(hotkey_mode_name(event.mode).data(), static_cast<int>(hotkey_mode_name(event.mode).size()));
    // Never start anything to receive it: a command is for an instance that already runs.
    call.setAutoStartService(false);
    // Waits at most 5000 ms; a timeout comes back as an error reply too and ends in status 1.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) return 0;
    const QString error = reply.errorName();
    // Both errors mean that nobody owns the name, which callers can tell from a refusal by status
    // 3 instead of 1.
    if (error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        message = "quillory: Quillory is not running, so nothing received " + what;
        return 3;
    }
    message = "quillory: " + what + " was not delivered: " + reply.errorMessage().toStdString();
    return 1;
}

}  // namespace quillory
