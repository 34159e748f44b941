/*
 * Opens a keyboard session with the RemoteDesktop portal and plays key strokes through it. Opening
 * is a chain in which each answer triggers the next request: open() sends CreateSession,
 * _on_created() sends SelectDevices, _on_selected() sends Start, and _on_started() checks what was
 * granted. A refusal or failed call at any step ends the chain through _set_state(), which also
 * tells the owner's hook. send() works only in the started state, and a Closed signal from the
 * portal takes the session out of it.
 */
#include "platform_linux/wayland/remote_desktop_session.h"

#include <QDBusObjectPath>

#include <stdexcept>
#include <utility>

#include "core/util/log_line.h"

namespace quillory {
namespace {

const QString REMOTE_DESKTOP_INTERFACE = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr unsigned DEVICE_KEYBOARD = 1;
constexpr unsigned PERSIST_UNTIL_REVOKED = 2;
constexpr unsigned KEY_RELEASED = 0;
constexpr unsigned KEY_PRESSED = 1;

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(QDBusConnection bus, std::string app_id, RestoreTokenStore tokens, Hooks hooks)
    : _bus(std::move(bus)), _app_id(std::move(app_id)), _tokens(std::move(tokens)), _hooks(std::move(hooks)), _requests(_bus) {}

// The handle is empty when no session was created or the portal has already closed it, and then
// nothing is sent.
RemoteDesktopSession::~RemoteDesktopSession() { close_portal_session(_bus, _session_handle); }

bool RemoteDesktopSession::available(QDBusConnection bus) { return portal_offers(bus, REMOTE_DESKTOP_INTERFACE); }

void RemoteDesktopSession::open() {
    // Comes before CreateSession, so that a portal with a Registry knows the application id when
    // the session is asked for. A false result does not stop the opening.
    if (register_with_portal(_bus, _app_id)) log_line("[Keystrokes] Registered as " + _app_id + " with the portal");
    const auto failure = _requests.send(portal_call(REMOTE_DESKTOP_INTERFACE, QStringLiteral("CreateSession")),
                                        QVariantMap{{QStringLiteral("session_handle_token"), _requests.next_token()}},
                                        [this](unsigned response, const QVariantMap& results) { _on_created(response, results); });
    if (failure) _set_state(State::failed, *failure);
}

void RemoteDesktopSession::_on_created(unsigned response, const QVariantMap& results) {
    if (response != 0) {
        // Response 1 is the user's refusal and any other non-zero value a failure; the next two
        // steps sort their answers the same way. The difference matters later, since the keyboard
        // explains a refusal to the user.
        _set_state(response == 1 ? State::declined : State::failed, "the desktop refused a remote-control session");
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is accepted as an object path or as a plain string, whichever type the portal put
    // in the results.
    _session_handle = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    _bus.connect(PORTAL_SERVICE, _session_handle, PORTAL_SESSION_INTERFACE, QStringLiteral("Closed"), this,
                 SLOT(_on_closed(QDBusMessage)));
    QVariantMap options{{QStringLiteral("types"), DEVICE_KEYBOARD}, {QStringLiteral("persist_mode"), PERSIST_UNTIL_REVOKED}};
    // Without a stored token the option is left out altogether, and the portal treats the start as
    // a new one.
    if (const auto token = _tokens.load()) options.insert(QStringLiteral("restore_token"), QString::fromStdString(*token));
    QDBusMessage call = portal_call(REMOTE_DESKTOP_INTERFACE, QStringLiteral("SelectDevices"));
    call << QVariant::fromValue(QDBusObjectPath(_session_handle));
    const auto failure = _requests.send(call, options, [this](unsigned answer, const QVariantMap& selected) {
        _on_selected(answer, selected);
    });
    if (failure) _set_state(State::failed, *failure);
}

void RemoteDesktopSession::_on_selected(unsigned response, const QVariantMap&) {
    if (response != 0) {
        _set_state(response == 1 ? State::declined : State::failed, "the desktop did not offer its keyboard");
        return;
    }
    QDBusMessage call = portal_call(REMOTE_DESKTOP_INTERFACE, QStringLiteral("Start"));
    call << QVariant::fromValue(QDBusObjectPath(_session_handle)) << QString();
    const auto failure = _requests.send(call, QVariantMap{}, [this](unsigned answer, const QVariantMap& started) {
        _on_started(answer, started);
    });
    if (failure) _set_state(State::failed, *failure);
}

void RemoteDesktopSession::_on_started(unsigned response, const QVariantMap& results) {
    if (response != 0) {
        _set_state(response == 1 ? State::declined : State::failed, "the desktop did not start the remote-control session");
        return;
    }
    // A token is good for one start: the next one replaces it at once.
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    // Saved before the devices are checked, because the old token is used up by this start even if
    // the session turns out to be of no use.
    if (!token.isEmpty()) _tokens.save(token.toStdString());
    // The devices are a bit mask, so other bits may be set beside the keyboard's. A missing entry
    // reads as 0 and counts as no keyboard.
    if ((results.value(QStringLiteral("devices")).toUInt() & DEVICE_KEYBOARD) == 0) {
        _set_state(State::failed, "the desktop started the session without its keyboard");
        return;
    }
    _set_state(State::started);
}

void RemoteDesktopSession::_on_closed(const QDBusMessage&) {
    // Keeps the destructor from closing a session that is already gone.
    _session_handle.clear();
    // A session the user declined is closed by the portal right after: it stays declined.
    if (_state == State::declined || _state == State::failed) return;
    _set_state(State::closed, "the desktop ended the remote-control session");
}

void RemoteDesktopSession::_set_state(State state, const std::string& reason) {
    // Stored before the hook runs, so a hook that asks state() gets the new value.
    _state = state;
    if (_hooks.on_state) _hooks.on_state(state, reason);
}

void RemoteDesktopSession::send(const std::vector<KeyStroke>& strokes) {
    if (_state != State::started) throw std::runtime_error("the remote-control session has not started");
    const QDBusObjectPath session(_session_handle);
    auto notify = [&](const KeyStroke& stroke) {
        QDBusMessage call = portal_call(REMOTE_DESKTOP_INTERFACE, QStringLiteral("NotifyKeyboardKeycode"));
        call << QVariant::fromValue(session) << QVariantMap{} << static_cast<int>(stroke.key)
             << (stroke.pressed ? KEY_PRESSED : KEY_RELEASED);
        // Waiting for the reply to each key keeps a refusal tied to its stroke and stops the
        // sequence there.
        return _bus.call(call, QDBus::Block, PORTAL_CALL_TIMEOUT_MS);
    };
    // The keys now held, in the order they were pressed. If Control and V are down and the release
    // of V is refused, V and then Control are released; if the press of V is refused, only Control
    // is. The replies to these releases are not looked at, and the first error is the one thrown.
    std::vector<std::uint32_t> down;
    for (const KeyStroke& stroke : strokes) {
        const QDBusMessage reply = notify(stroke);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // No key of ours stays down on the user's desktop.
            for (auto key = down.rbegin(); key != down.rend(); ++key) notify(KeyStroke{*key, false});
            throw std::runtime_error("the desktop refused a key: " + reply.errorMessage().toStdString());
        }
        if (stroke.pressed) {
            down.push_back(stroke.key);
        } else {
            std::erase(down, stroke.key);
        }
    }
}

}  // namespace quillory
