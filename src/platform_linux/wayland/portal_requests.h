#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillory {

inline const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString PORTAL_SESSION_INTERFACE = QStringLiteral("org.freedesktop.portal.Session");
inline constexpr int PORTAL_CALL_TIMEOUT_MS = 5000;

// Registers `app_id` with the portal's host Registry. Portals from 1.19 on take the app id
// from there; older ones have no Registry and take it from elsewhere, so its absence is no
// failure. True when registered.
bool register_with_portal(QDBusConnection bus, const std::string& app_id);

// Whether the portal on `bus` offers `interface` (its version property answers); asks no
// one anything and opens no dialog.
bool portal_offers(QDBusConnection bus, const QString& interface);

// A method call on the portal's main object.
QDBusMessage portal_call(const QString& interface, const QString& method);

// Closes a portal session; fire and forget.
void close_portal_session(QDBusConnection bus, const QString& session_handle);

// The portal's asynchronous requests, on the main thread: a method whose answer comes later
// as the Response signal of a Request object. That object's path is known before the call
// (it is made of our bus name and the handle token), so it is watched before the call and
// a quick answer is never missed.
class PortalRequests final : public QObject {
    Q_OBJECT

public:
    // The answer: 0 success, 1 the user cancelled (declined the dialog), 2 anything else.
    using Answer = std::function<void(unsigned response, const QVariantMap& results)>;

    explicit PortalRequests(QDBusConnection bus);
    ~PortalRequests() override;

    // Sends `call` with `options` (plus a fresh handle_token) as its last argument and hands
    // the Response to `answer`. The reason when the call itself failed (then `answer` is
    // never called), nullopt when the answer is awaited.
    std::optional<std::string> send(QDBusMessage call, QVariantMap options, Answer answer);

    // A token for a session handle, unique in this process's requests.
    QString next_token();

private slots:
    void _on_response(const QDBusMessage& message);

private:
    void _forget(const QString& path);

    QDBusConnection _bus;
    std::map<QString, Answer> _pending;  // by Request object path
    unsigned _token_counter = 0;
};

}  // namespace quillory
