#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "core/input/mode_event_channel.h"

namespace quillory {

// Where the running instance takes control commands on the session bus.
inline constexpr const char* CONTROL_SERVICE = "app.quillory.Quillory";
inline constexpr const char* CONTROL_PATH = "/app/quillory/Quillory";
inline constexpr const char* CONTROL_INTERFACE = "app.quillory.Quillory";

// The running instance's end of `quillory --press/--release/--toggle MODE`: methods Press,
// Release and Toggle, each taking the mode's name, handed on as mode events. An unknown
// mode is answered with an InvalidArgs error. Lives on the main thread.
class ControlCommandService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quillory.Quillory")

public:
    explicit ControlCommandService(std::function<void(const ModeEvent&)> deliver);
    ~ControlCommandService() override;

    // Takes the name and serves the object; false, with the reason in `error`, when there is
    // no session bus or another instance already holds the name.
    bool serve(QDBusConnection bus, std::string& error);

public slots:
    Q_SCRIPTABLE void Press(const QString& mode);
    Q_SCRIPTABLE void Release(const QString& mode);
    Q_SCRIPTABLE void Toggle(const QString& mode);

private:
    void _deliver(const QString& mode, ModeEvent::Action action);

    std::function<void(const ModeEvent&)> _deliver_event;
    std::optional<QDBusConnection> _bus;
};

// The other end: sends one command to the running instance and returns the exit status
// (0 delivered, 3 no instance or no session bus, 1 refused), writing a one-line message
// to `message` when it is not 0.
int send_control_command(const ModeEvent& event, std::string& message);

}  // namespace quillory
