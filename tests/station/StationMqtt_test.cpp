// The station's alarms at the broker, without a window: the alarm topic follows the
// station's alarm (raised, cleared), the operator's acknowledge and shelve reach it at
// once with the priority and the user, and a shelf's end says the state it is in again.
#include "station/Station.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/MqttSubscriber.h"
#include "tests/support/SlaveSim.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject Json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class StationMqttTest : public QObject {
    Q_OBJECT
private slots:
    void alarmStates();
};

void StationMqttTest::alarmStates()
{
    if (!MqttBroker::Installed())
        QSKIP("mosquitto is not installed (scripts/install-deps.sh installs it)");
    MqttBroker broker;
    QVERIFY2(broker.Start().isEmpty(), "the broker did not start");
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    {
        QFile file(dir.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[form]\ncaption=C\nport=" + sim.DevicePath().toUtf8()
                   + "\nmqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port())
                   + "\n[node_info1]\nrun_read_flag=1\nnode_name=Boiler\nnode=1\naddres=1\ncommand=3\n"
                     "alarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\nalarm_priority=critical\n");
    }
    MqttSubscriber sub(QStringLiteral("station/#"));
    QVERIFY(sub.Connect(broker.Port()));
    QVERIFY(sub.WaitForSubscriptions(1));
    Station station;
    station.tell = [](const QString& text) { QFAIL(qPrintable(text)); };
    station.Start(dir.path());
    QVERIFY(station.OpenLine(station.Settings().line));
    QVERIFY(QTest::qWaitFor([&] { return station.LineIdle(); }, 10000));
    const QString topic = QStringLiteral("station/node_info1/alarm");
    const auto visit = [&] {
        station.Visit(1);
        QVERIFY(QTest::qWaitFor([&] { return station.LineIdle(); }, 10000));
    };
    visit();
    QVERIFY(sub.WaitFor(topic, 1));
    QCOMPARE(Json(sub.On(topic).at(0).payload).value("state").toString(), QStringLiteral("raised"));
    QCOMPARE(Json(sub.On(topic).at(0).payload).value("priority").toString(), QStringLiteral("critical"));

    station.AcknowledgeAlarm(QStringLiteral("node_info1"), false, QStringLiteral("anna"));
    QVERIFY(sub.WaitFor(topic, 2));
    const QJsonObject acknowledged = Json(sub.On(topic).at(1).payload);
    QCOMPARE(acknowledged.value("state").toString(), QStringLiteral("acknowledged"));
    QCOMPARE(acknowledged.value("user").toString(), QStringLiteral("anna"));
    QCOMPARE(acknowledged.value("text").toString(), QStringLiteral("Alarm acknowledged: Boiler by anna"));

    station.ShelveAlarm(QStringLiteral("node_info1"), false, station.clock.Now().addSecs(3600), QStringLiteral("ben"));
    QVERIFY(sub.WaitFor(topic, 3));
    QCOMPARE(Json(sub.On(topic).at(2).payload).value("state").toString(), QStringLiteral("shelved"));
    // Shelved: the readings raise and clear nothing at the broker.
    QVERIFY(sim.SetMap(QStringLiteral("slave 1 holding 1 = 300")));
    visit();
    QVERIFY(sub.WaitFor(QStringLiteral("station/node_info1/reading"), 2));
    QCOMPARE(sub.On(topic).size(), size_t(3));
    // Unshelved: the value is judged again at once, and the broker told the state.
    station.UnshelveAlarm(QStringLiteral("node_info1"), false);
    QVERIFY(sub.WaitFor(topic, 4));
    QCOMPARE(Json(sub.On(topic).at(3).payload).value("state").toString(), QStringLiteral("cleared"));
}

QTEST_GUILESS_MAIN(StationMqttTest)
#include "StationMqtt_test.moc"
