// The window's desktop notices and alarm sound against the simulator, with a session bus
// and a notification service of the test's own: a notice per new high or critical alarm
// (urgency 2 for critical), replaced on each change and closed when the alarm ends, its
// default action raising the alarm window; one log line when no service answers; nothing
// without alarm_notices=1. The bell at a critical alarm, again at each tick of its
// repeat while the alarm waits, silent after the acknowledgement, never without
// alarm_sound=1.
#include "tests/support/LocalRead.h"
#include "tests/support/NotificationBus.h"
#include "window/AlarmListView.h"
#include "window/LogView.h"

#include <QTest>

namespace {

// In alarm: Boiler at 600 (outside 100 to 500, high), Tank at 50 (low), Pump (a switch,
// critical).
const QString Map = QStringLiteral("slave 1 holding 1 = 600 50 65535\n");

QByteArray Nodes(const QByteArray& form)
{
    return form
        + NodeSection("node_info1", "Boiler",
                      "node=1\naddres=1\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500")
        + NodeSection("node_info2", "Tank",
                      "node=1\naddres=2\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n"
                      "alarm_priority=low")
        + NodeSection("node_info3", "Pump",
                      "node=1\naddres=3\ncommand=3\nalarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=0\n"
                      "alarm_priority=critical");
}

void Visit(LocalRead& line, int node)
{
    line.form->station.Visit(node);
    QVERIFY(WaitForLine(*line.form));
}

int NoticesOffLines(LocalRead& line)
{
    return int(line.form->outputPanel->log->toPlainText().count(QStringLiteral("Desktop notices off: ")));
}

} // namespace

class AlarmNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noticesFollowTheAlarms();
    void noServiceSaysSoOnce();
    void nothingWithoutTheKey();
    void soundWhileCriticalWaits_data();
    void soundWhileCriticalWaits();

private:
    SessionBus bus_;
};

void AlarmNoticesTest::initTestCase()
{
    qputenv("USER", "anna");
    QVERIFY2(bus_.Start(), qPrintable(bus_.Error()));
}

void AlarmNoticesTest::noticesFollowTheAlarms()
{
    FakeNotifications fake;
    QVERIFY(fake.Register());
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes("alarm_notices=1\n")));
    Visit(line, 3);
    QTRY_COMPARE(fake.calls.size(), size_t(1));
    QCOMPARE(fake.calls[0].summary, QStringLiteral("Alarm raised: Pump (critical) at 65535"));
    QCOMPARE(fake.calls[0].body, QStringLiteral("active unacknowledged"));
    QCOMPARE(fake.calls[0].urgency, 2);
    QCOMPARE(fake.calls[0].replaces, 0u);
    const uint pump = fake.next;
    // A low alarm has none; a high one has its own, urgency 1.
    Visit(line, 2);
    Visit(line, 1);
    QTRY_COMPARE(fake.calls.size(), size_t(2));
    QCOMPARE(fake.calls[1].summary, QStringLiteral("Alarm raised: Boiler (high) at 600"));
    QCOMPARE(fake.calls[1].urgency, 1);
    const uint boiler = fake.next;
    // A change replaces the alarm's notice.
    QTest::qWait(50);
    line.form->station.AcknowledgeAlarm(QStringLiteral("node_info3"), false, QStringLiteral("anna"));
    QTRY_COMPARE(fake.calls.size(), size_t(3));
    QCOMPARE(fake.calls[2].replaces, pump);
    QCOMPARE(fake.calls[2].summary, QStringLiteral("Alarm acknowledged: Pump by anna"));
    QCOMPARE(fake.calls[2].body, QStringLiteral("active acknowledged"));
    QVERIFY(line.sim.SetMap(QStringLiteral("slave 1 holding 1 = 300")));
    Visit(line, 1);
    QTRY_COMPARE(fake.calls.size(), size_t(4));
    QCOMPARE(fake.calls[3].replaces, boiler);
    QCOMPARE(fake.calls[3].body, QStringLiteral("cleared unacknowledged"));
    // The alarm ends: its notice is closed.
    line.form->station.AcknowledgeAlarm(QStringLiteral("node_info1"), false, QStringLiteral("anna"));
    QTRY_COMPARE(fake.closed.size(), size_t(1));
    QCOMPARE(fake.closed[0], boiler);
    // The pump's notice chosen: the alarm window comes.
    QVERIFY(!line.form->alarmPanel->listWindow);
    QVERIFY(fake.Invoke(pump));
    QTRY_VERIFY(line.form->alarmPanel->listWindow && line.form->alarmPanel->listWindow->isVisible());
    // The pump's and the tank's rows.
    QCOMPARE(line.form->alarmPanel->listWindow->list->model->rowCount(), 2);
    QCOMPARE(NoticesOffLines(line), 0);
    fake.Unregister();
}

void AlarmNoticesTest::noServiceSaysSoOnce()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes("alarm_notices=1\n")));
    Visit(line, 3);
    QTRY_COMPARE(NoticesOffLines(line), 1);
    QVERIFY(line.form->outputPanel->log->toPlainText().contains(
        QStringLiteral("Desktop notices off: the notification service did not answer: ")));
    // The window goes on: the next alarm is listed, and told of no more.
    Visit(line, 1);
    QTest::qWait(200);
    QCOMPARE(NoticesOffLines(line), 1);
    line.form->alarmPanel->OpenList();
    QCOMPARE(line.form->alarmPanel->listWindow->list->model->rowCount(), 2);
}

void AlarmNoticesTest::nothingWithoutTheKey()
{
    FakeNotifications fake;
    QVERIFY(fake.Register());
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes("")));
    QVERIFY(!line.form->alarmPanel->notices->Notices());
    Visit(line, 3);
    Visit(line, 1);
    QTest::qWait(200);
    QCOMPARE(fake.calls.size(), size_t(0));
    QCOMPARE(NoticesOffLines(line), 0);
    fake.Unregister();
}

void AlarmNoticesTest::soundWhileCriticalWaits_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<bool>("on");
    QTest::newRow("alarm_sound=1") << QByteArray("alarm_sound=1\n") << true;
    QTest::newRow("unset") << QByteArray() << false;
}

void AlarmNoticesTest::soundWhileCriticalWaits()
{
    QFETCH(QByteArray, form);
    QFETCH(bool, on);
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes(form)));
    AlarmSound& sound = *line.form->alarmPanel->sound;
    int rung = 0;
    sound.bell = [&rung] { ++rung; };
    // A high alarm rings nothing.
    Visit(line, 1);
    QCOMPARE(rung, 0);
    Visit(line, 3);
    QCOMPARE(rung, on ? 1 : 0);
    QCOMPARE(sound.repeat.isActive(), on);
    if (on) {
        QVERIFY(QMetaObject::invokeMethod(&sound.repeat, "timeout"));
        QVERIFY(QMetaObject::invokeMethod(&sound.repeat, "timeout"));
        QCOMPARE(rung, 3);
    }
    line.form->station.AcknowledgeAlarm(QStringLiteral("node_info3"), false, QStringLiteral("anna"));
    QVERIFY(!sound.repeat.isActive());
    QCOMPARE(rung, on ? 3 : 0);
}

QTEST_MAIN(AlarmNoticesTest)
#include "AlarmNotices_test.moc"
