#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

#include "core/insertion/evdev_chord.h"
#include "core/stores/restore_token_store.h"
#include "platform_linux/wayland/portal_requests.h"

namespace quillory {

// One keyboard-only session of the desktop's RemoteDesktop portal, opened once at start-up
// and kept for the life of the program, on the main thread. The desktop asks the user at
// the session's start; the answer is remembered by the desktop (persist mode 2) under a
// restore token that is good for one start, so each start stores the next one and the
// user is asked only once.
class RemoteDesktopSession final : public QObject {
    Q_OBJECT

public:
    enum class State { opening, started, declined, failed, closed };

    struct Hooks {
        // The session's state changed (started, declined, failed, closed), with the reason
        // for a failure.
        std::function<void(State, const std::string& reason)> on_state;
    };

    RemoteDesktopSession(QDBusConnection bus, std::string app_id, RestoreTokenStore tokens, Hooks hooks);
    ~RemoteDesktopSession() override;

    // Whether the session bus has a portal with RemoteDesktop; asks no one anything.
    static bool available(QDBusConnection bus);

    // Creates the session, selects the keyboard and starts it (the desktop may ask).
    void open();

    State state() const { return _state; }

    // Sends the key presses and releases in order. Throws std::runtime_error when the
    // session has not started or the portal refuses a key.
    void send(const std::vector<KeyStroke>& strokes);

private slots:
    void _on_closed(const QDBusMessage& message);

private:
    void _on_created(unsigned response, const QVariantMap& results);
    void _on_selected(unsigned response, const QVariantMap& results);
    void _on_started(unsigned response, const QVariantMap& results);
    void _set_state(State state, const std::string& reason = {});

    QDBusConnection _bus;
    const std::string _app_id;
    const RestoreTokenStore _tokens;
    Hooks _hooks;
    PortalRequests _requests;
    State _state = State::opening;
    QString _session_handle;
};

}  // namespace quillory
