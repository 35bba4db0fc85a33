/*
 * Starts a private dbus-daemon and answers on it as the notification service. SessionBus::Start
 * publishes the daemon's address in the environment and FakeNotifications reads it from there, so
 * Start must succeed before Register. Notify then records what clients send, and Invoke sends a
 * signal back to them.
 */
#include "tests/support/NotificationBus.h"

#include <QDBusMessage>

namespace {
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Name = QStringLiteral("org.freedesktop.Notifications");
const QString Connection = QStringLiteral("notification-service");
} // namespace

bool SessionBus::Start()
{
    // With --nofork the daemon stays this QProcess's own child, so terminate() in the destructor
    // reaches it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted()) {
        error_ = QStringLiteral("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!daemon_.waitForReadyRead(10000)) {
        error_ = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    const QByteArray address = daemon_.readLine().trimmed();
    if (address.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

SessionBus::~SessionBus()
{
    daemon_.terminate();
    daemon_.waitForFinished(5000);
}

QDBusConnection FakeNotifications::Service() const
{
    // Qt hands back the open connection when the name is already in use, so later calls get the
    // same one.
    return QDBusConnection::connectToBus(QString::fromLatin1(qgetenv("DBUS_SESSION_BUS_ADDRESS")), Connection);
}

bool FakeNotifications::Register()
{
    QDBusConnection service = Service();
    // The object comes first, so a client that sees the name finds it answering.
    return service.isConnected() && service.registerObject(Path, this, QDBusConnection::ExportAllSlots)
        && service.registerService(Name);
}

void FakeNotifications::Unregister()
{
    QDBusConnection service = Service();
    service.unregisterService(Name);
    service.unregisterObject(Path);
}

bool FakeNotifications::Invoke(uint id)
{
    QDBusMessage invoked = QDBusMessage::createSignal(Path, Name, QStringLiteral("ActionInvoked"));
    invoked << id << QStringLiteral("default");
    return Service().send(invoked);
}

uint FakeNotifications::Notify(const QString&, uint replaces, const QString&, const QString& summary,
                               const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    calls.push_back({replaces, summary, body, actions, hints.value(QStringLiteral("urgency")).toInt()});
    // With next at 41, the first new notice gets 42; one that replaces 42 keeps that id, and the
    // next new one gets 43.
    return replaces != 0 ? replaces : ++next;
}
