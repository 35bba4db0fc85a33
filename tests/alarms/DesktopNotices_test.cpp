// Desktop notices through a real session bus (a dbus-daemon the test starts) to a
// notification service the test registers on it: the call's arguments (urgency, the
// default action), a notice replaced by the next of the same alarm, its default action
// asking for the alarm list, a closed notice, and a bus without the service telling once
// that notices are off, without holding anything up.
#include "alarms/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// The service's side: org.freedesktop.Notifications as a desktop gives it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
        int urgency;
    };
    std::vector<Call> calls;
    std::vector<uint> closed;
    uint next = 41;

public slots:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        calls.push_back({replaces, summary, body, actions, hints.value(QStringLiteral("urgency")).toInt()});
        return replaces != 0 ? replaces : ++next;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
};

} // namespace

class DesktopNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shownReplacedActivatedClosed();
    void noServiceSaysSoOnce();

private:
    QProcess bus_;
};

void DesktopNoticesTest::initTestCase()
{
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY2(bus_.waitForStarted(), "dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(bus_.waitForReadyRead(10000));
    const QByteArray address = bus_.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void DesktopNoticesTest::cleanupTestCase()
{
    bus_.terminate();
    bus_.waitForFinished(5000);
}

void DesktopNoticesTest::noServiceSaysSoOnce()
{
    DesktopNotices notices;
    QSignalSpy off(&notices, &DesktopNotices::Unavailable);
    notices.Show(QStringLiteral("node_info1"), QStringLiteral("Boiler"), QStringLiteral("600"), false);
    QVERIFY(off.wait(5000));
    QVERIFY(off.at(0).at(0).toString().startsWith(QStringLiteral("the notification service did not answer: ")));
    QVERIFY(notices.Off());
    notices.Show(QStringLiteral("node_info1"), QStringLiteral("Boiler"), QStringLiteral("610"), false);
    QTest::qWait(200);
    QCOMPARE(off.count(), 1);
}

void DesktopNoticesTest::shownReplacedActivatedClosed()
{
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                            QStringLiteral("svc"));
    QVERIFY(service.isConnected());
    FakeNotifications fake;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotices notices;
    QSignalSpy off(&notices, &DesktopNotices::Unavailable);
    notices.Show(QStringLiteral("node_info2"), QStringLiteral("Alarm raised: Boiler (critical)"),
                 QStringLiteral("Boiler:600"), true);
    QTRY_COMPARE(fake.calls.size(), size_t(1));
    QCOMPARE(fake.calls[0].replaces, 0u);
    QCOMPARE(fake.calls[0].summary, QStringLiteral("Alarm raised: Boiler (critical)"));
    QCOMPARE(fake.calls[0].urgency, 2);
    QCOMPARE(fake.calls[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Show alarms")}));
    // The next notice of the same alarm replaces the first; another alarm has its own.
    QTest::qWait(100);
    notices.Show(QStringLiteral("node_info2"), QStringLiteral("Alarm cleared: Boiler"), QString(), false);
    notices.Show(QStringLiteral("node_info3"), QStringLiteral("Communication lost: Flow"), QString(), false);
    QTRY_COMPARE(fake.calls.size(), size_t(3));
    QCOMPARE(fake.calls[1].replaces, 42u);
    QCOMPARE(fake.calls[1].urgency, 1);
    QCOMPARE(fake.calls[2].replaces, 0u);
    // The default action of the first notice asks for the alarm list.
    QSignalSpy activated(&notices, &DesktopNotices::Activated);
    QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("ActionInvoked"));
    invoked << 42u << QStringLiteral("default");
    QVERIFY(service.send(invoked));
    QVERIFY(activated.wait(5000));
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("node_info2"));
    notices.Close(QStringLiteral("node_info2"));
    QTRY_COMPARE(fake.closed.size(), size_t(1));
    QCOMPARE(fake.closed[0], 42u);
    QCOMPARE(off.count(), 0);
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

QTEST_GUILESS_MAIN(DesktopNoticesTest)
#include "DesktopNotices_test.moc"
