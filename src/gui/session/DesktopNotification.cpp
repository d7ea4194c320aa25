/*
 * Builds one Notify call and queues it on the session bus, giving up quietly when there is no bus
 * connection.
 */
#include "gui/session/DesktopNotification.h"

#include "core/ProgramName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

void ShowDesktopNotification(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // D-Bus arguments are typed and positional, hence the explicit uint and int. The 0 replaces no
    // earlier notification, and -1 leaves the display time to the server.
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body is plain text here: servers that read markup get it escaped.
    message << ProgramTitle() << uint(0) << QString() << summary << body.toHtmlEscaped()
            << QStringList() << QVariantMap() << int(-1);
    bus.send(message);
}
