// Desktop notices through a real session bus (a dbus-daemon the test starts) to a
// notification service the test registers on it: the call's arguments (urgency, the
// default action), a notice replaced by the next of the same alarm, its default action
// asking for the alarm list, a closed notice, and a bus without the service telling once
// that notices are off, without holding anything up.
#include "alarms/DesktopNotices.h"

#include "tests/support/NotificationBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

class DesktopNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shownReplacedActivatedClosed();
    void noServiceSaysSoOnce();

private:
    SessionBus bus_;
};

void DesktopNoticesTest::initTestCase()
{
    // Before anything asks for the session bus.
    QVERIFY2(bus_.Start(), qPrintable(bus_.Error()));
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
    FakeNotifications fake;
    QVERIFY(fake.Register());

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
    QVERIFY(fake.Invoke(42u));
    QVERIFY(activated.wait(5000));
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("node_info2"));
    notices.Close(QStringLiteral("node_info2"));
    QTRY_COMPARE(fake.closed.size(), size_t(1));
    QCOMPARE(fake.closed[0], 42u);
    QCOMPARE(off.count(), 0);
    fake.Unregister();
}

QTEST_GUILESS_MAIN(DesktopNoticesTest)
#include "DesktopNotices_test.moc"
