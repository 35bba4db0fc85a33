// Publishing in a running station: the settings read at start-up, the log's lines for a
// broker reached, unreachable or refused and for faulty settings, the password kept out
// of the log and the config file, and the will of a station that is killed.
#include "polling/LogColours.h"
#include "publish/MqttPublisher.h"
#include "tests/support/LocalRead.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/MqttSubscriber.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The log's lines that start with "MQTT", each with its colour's name.
QStringList MqttLines(MainWindow& f)
{
    QStringList lines;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i) {
        const QString line = f.outputPanel->log->Line(i);
        if (!line.startsWith(QLatin1String("MQTT")))
            continue;
        const QColor colour = f.outputPanel->log->LineColour(i);
        lines << (colour == LogColour::Maroon      ? QStringLiteral("maroon ")
                      : colour == LogColour::Black ? QStringLiteral("black ")
                                                   : QStringLiteral("other "))
                + line;
    }
    return lines;
}

QString LogText(MainWindow& f)
{
    return f.outputPanel->log->toPlainText();
}

QByteArray Form(const QByteArray& keys)
{
    return ConfigText("[node_info1]\nrun_read_flag=1\nnode_name=Tank\nnode=1\naddres=0\ncommand=3\n")
        .replace("[form]\n", "[form]\n" + keys);
}

const QByteArray Analog = "command=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500";

// Registers 0 to 19 of slave 1 exist: the pump's upper limit, in 300, cannot be read.
const QString Map = QStringLiteral("slave 1 holding size 20\nslave 1 holding 0 = 250 820\nslave 1 holding 10 = 0 20\n");

// Four nodes, one of each verdict; the boiler's section has characters that MQTT gives a
// meaning to.
QByteArray Nodes(int port)
{
    return "mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(port) + "\n"
        + NodeSection("node_info1", "Tank level", "node=1\naddres=0\n" + Analog)
        + NodeSection("hall/2+#", "Boiler \"north\", 锅炉\\A", "node=1\naddres=1\n" + Analog)
        + NodeSection("node_info3", "Pump pressure",
                      "node=1\naddres=0\ncommand=3\nalarm_mode=1\ndata_mode_addres=10\nlower_limit_addres=11\n"
                      "upper_limit_addres=300")
        + NodeSection("node_info4", "Flow meter", "node=9\naddres=0\ncommand=3\nalarm_mode=2");
}

// The message lines of the node reads in the log, in order.
QStringList ReadLines(MainWindow& f)
{
    static const QStringList names{"Tank level:", "Boiler \"north\", 锅炉\\A:", "Pump pressure:", "Flow meter:"};
    QStringList lines;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i) {
        const QString line = f.outputPanel->log->Line(i);
        for (const QString& name : names)
            if (line.startsWith(name))
                lines << line;
    }
    return lines;
}

// The "text" of each reading that arrived, in order.
QStringList ArrivedTexts(const MqttSubscriber& sub)
{
    QStringList texts;
    for (const MqttReceived& m : sub.Messages())
        if (m.topic.endsWith(QLatin1String("/reading")))
            texts << QJsonDocument::fromJson(m.payload).object().value("text").toString();
    return texts;
}

void RunWithoutPauses(MainWindow& f)
{
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    f.runPanel->runHoursEdit->setText(QStringLiteral("0"));
    QTest::mouseClick(f.runPanel->startButton, Qt::LeftButton);
}

} // namespace

class StationPublishTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void noBrokerNoPublisher();
    void brokerReachedOnce();
    void brokerUnreachableIsOneLine();
    void faultySettings_data();
    void faultySettings();
    void refusedLoginKeepsThePasswordOut();
    void killedStationLeavesItsWill();
    void runPublishesEveryReading();
    void brokerRestartedMidRun();
};

void StationPublishTest::init()
{
    if (!MqttBroker::Installed())
        QSKIP("mosquitto is not installed (scripts/install-deps.sh installs it)");
}

void StationPublishTest::noBrokerNoPublisher()
{
    StationFixture station;
    station.WriteConfig(Form(""));
    MainWindow& f = station.Start();
    QVERIFY(!f.station.Publisher());
    QCOMPARE(MqttLines(f), QStringList());
}

void StationPublishTest::brokerReachedOnce()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("line7/status"));
    QVERIFY(sub.Connect(broker.Port()));
    auto station = std::make_unique<StationFixture>();
    const QByteArray config = Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port())
                                   + "\nmqtt_topic=line7\n");
    station->WriteConfig(config);
    MainWindow& f = station->Start();
    QVERIFY(f.station.Publisher());
    QVERIFY(sub.WaitFor(QStringLiteral("line7/status"), 1));
    QTRY_COMPARE(MqttLines(f), QStringList{QStringLiteral("black MQTT connected to 127.0.0.1:%1").arg(broker.Port())});
    QCOMPARE(sub.Messages().at(0).payload, QByteArray("online"));
    QCOMPARE(station->ReadConfig(), config);
    // Closing the station is a clean exit: offline, at once.
    station.reset();
    QVERIFY(sub.WaitFor(QStringLiteral("line7/status"), 2, 3000));
    QCOMPARE(sub.Messages().at(1).payload, QByteArray("offline"));
}

void StationPublishTest::brokerUnreachableIsOneLine()
{
    StationFixture station;
    station.WriteConfig(Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(MqttBroker::FreePort()) + "\n"));
    MainWindow& f = station.Start();
    QTRY_COMPARE(MqttLines(f), QStringList{"maroon MQTT unavailable: Connection refused"});
    // Attempts at 1 s and 2 s later: still one outage, one line.
    QTest::qWait(3500);
    QCOMPARE(MqttLines(f), QStringList{"maroon MQTT unavailable: Connection refused"});
}

void StationPublishTest::faultySettings_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<int>("permissions"); // of the password file "pw" holding "hunter2"
    QTest::addColumn<QString>("line");
    const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("malformed broker")
        << QByteArray("mqtt_broker=127.0.0.1:1883\n") << owner
        << "MQTT unavailable: mqtt_broker \"127.0.0.1:1883\" is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    QTest::newRow("password in the address")
        << QByteArray("mqtt_broker=mqtt://u:hunter2@127.0.0.1\n") << owner
        << "MQTT unavailable: mqtt_broker holds a login: give mqtt_user and mqtt_password_file instead";
    QTest::newRow("password file others may read")
        << QByteArray("mqtt_broker=mqtt://127.0.0.1\nmqtt_user=u\nmqtt_password_file=pw\n")
        << (owner | int(QFile::ReadGroup))
        << "MQTT unavailable: mqtt_password_file \"pw\" may be read by others than its owner (chmod 600 it)";
    QTest::newRow("password file missing")
        << QByteArray("mqtt_broker=mqtt://127.0.0.1\nmqtt_user=u\nmqtt_password_file=nothing-here\n") << owner
        << "MQTT unavailable: mqtt_password_file \"nothing-here\" does not exist";
    QTest::newRow("CA file missing")
        << QByteArray("mqtt_broker=mqtts://127.0.0.1\nmqtt_cafile=ca.pem\n") << owner
        << "MQTT unavailable: mqtt_cafile \"ca.pem\" cannot be read: No such file or directory";
}

void StationPublishTest::faultySettings()
{
    QFETCH(QByteArray, keys);
    QFETCH(int, permissions);
    QFETCH(QString, line);
    StationFixture station;
    station.WriteConfig(Form(keys));
    station.WriteFile(station.Folder() + QStringLiteral("/pw"), "hunter2\n");
    QVERIFY(QFile::setPermissions(station.Folder() + QStringLiteral("/pw"), QFile::Permissions(permissions)));
    MainWindow& f = station.Start();
    QCOMPARE(MqttLines(f), QStringList{QStringLiteral("maroon ") + line});
    QVERIFY(!LogText(f).contains(QLatin1String("hunter2")));
    QVERIFY(!f.station.Publisher());
    // The station runs on without publishing: nothing more comes.
    QTest::qWait(300);
    QCOMPARE(MqttLines(f).size(), 1);
}

void StationPublishTest::refusedLoginKeepsThePasswordOut()
{
    MqttBroker broker;
    const QString passwords = broker.FilePath(QStringLiteral("passwords"));
    QProcess tool;
    tool.start(QStringLiteral("mosquitto_passwd"), {"-b", "-c", passwords, "station1", "right"});
    QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
    QCOMPARE(broker.Start("allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n"), QString());
    StationFixture station;
    const QByteArray config = Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port())
                                   + "\nmqtt_user=station1\nmqtt_password_file=pw\n");
    station.WriteConfig(config);
    station.WriteFile(station.Folder() + QStringLiteral("/pw"), "hunter2\n");
    QVERIFY(QFile::setPermissions(station.Folder() + QStringLiteral("/pw"), QFile::ReadOwner | QFile::WriteOwner));
    MainWindow& f = station.Start();
    QTRY_COMPARE(MqttLines(f), QStringList{"maroon MQTT unavailable: Connection Refused: not authorised."});
    QVERIFY(!LogText(f).contains(QLatin1String("hunter2")));
    QVERIFY(!station.ReadConfig().contains("hunter2"));
}

void StationPublishTest::killedStationLeavesItsWill()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("station/status"));
    QVERIFY(sub.Connect(broker.Port()));
    StationFixture folder;
    folder.WriteConfig(Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port()) + "\n"));

    QProcess station;
    station.setWorkingDirectory(folder.Folder());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::ForwardedChannels);
    station.start(QStringLiteral(STATION_BINARY_DIR "/station"), {});
    QVERIFY(station.waitForStarted(10000));
    QVERIFY(sub.WaitFor(QStringLiteral("station/status"), 1, 20000));
    QCOMPARE(sub.Messages().at(0).payload, QByteArray("online"));

    station.kill();
    QVERIFY(station.waitForFinished(10000));
    QVERIFY(sub.WaitFor(QStringLiteral("station/status"), 2, 10000));
    QCOMPARE(sub.Messages().at(1).payload, QByteArray("offline"));
    // Retained: whoever looks later sees the station is offline.
    const std::optional<MqttReceived> status = RetainedMessage(broker.Port(), QStringLiteral("station/status"));
    QVERIFY(status);
    QCOMPARE(status->payload, QByteArray("offline"));
    QVERIFY(status->retained);
}

void StationPublishTest::runPublishesEveryReading()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("station/#"));
    QVERIFY(sub.Connect(broker.Port()));
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes(broker.Port())));
    MainWindow& f = *line.form;
    QVERIFY(sub.WaitFor(QStringLiteral("station/status"), 1));
    RunWithoutPauses(f);
    // Two passes over the four nodes.
    QTRY_VERIFY_WITH_TIMEOUT(ReadLines(f).size() >= 8, 20000);
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    const QStringList logged = ReadLines(f);
    QTRY_COMPARE_WITH_TIMEOUT(ArrivedTexts(sub), logged, 10000);

    struct Expected {
        QString topic;
        QString node;
        int slave;
        int reg;
        QJsonValue value;
        QString verdict;
    };
    const Expected expected[] = {
        {"station/node_info1/reading", "Tank level", 1, 0, 250, "normal"},
        {"station/hall%2F2%2B%23/reading", "Boiler \"north\", 锅炉\\A", 1, 1, 820, "alarm"},
        {"station/node_info3/reading", "Pump pressure", 1, 0, 250,
         "Read alarm remotely     Date type:Analog  Lower limit:20  Upper limit:Read failed"},
        {"station/node_info4/reading", "Flow meter", 9, 0, QJsonValue::Null, "failed"},
    };
    for (const Expected& e : expected) {
        const auto readings = sub.On(e.topic);
        QVERIFY2(readings.size() >= 2, qPrintable(e.topic));
        const QJsonObject json = QJsonDocument::fromJson(readings.back().payload).object();
        QCOMPARE(json.value("node").toString(), e.node);
        QCOMPARE(json.value("slave").toInt(), e.slave);
        QCOMPARE(json.value("register").toInt(), e.reg);
        QCOMPARE(json.value("function").toInt(), 3);
        QCOMPARE(json.value("value"), e.value);
        QCOMPARE(json.value("verdict").toString(), e.verdict);
        QCOMPARE(QDateTime::fromString(json.value("time").toString(), Qt::ISODateWithMs),
                 QDateTime(line.date, line.time));
    }
    // The alarm states: stated once for the tank (cleared) and the boiler (raised); the
    // pump's alarm data and the flow meter's read say nothing of an alarm.
    QCOMPARE(sub.On("station/node_info1/alarm").size(), size_t(1));
    QCOMPARE(
        QJsonDocument::fromJson(sub.On("station/node_info1/alarm").at(0).payload).object().value("state").toString(),
        QStringLiteral("cleared"));
    QCOMPARE(sub.On("station/hall%2F2%2B%23/alarm").size(), size_t(1));
    QCOMPARE(QJsonDocument::fromJson(sub.On("station/hall%2F2%2B%23/alarm").at(0).payload)
                 .object()
                 .value("state")
                 .toString(),
             QStringLiteral("raised"));
    QCOMPARE(sub.On("station/node_info3/alarm").size(), size_t(0));
    QCOMPARE(sub.On("station/node_info4/alarm").size(), size_t(0));
}

void StationPublishTest::brokerRestartedMidRun()
{
    MqttBroker broker;
    QCOMPARE(broker.Start({}, true), QString());
    // A persistent session keeps what the broker queued for the subscriber while it was
    // reconnecting itself.
    MqttSubscriber sub(QStringLiteral("station/+/reading"), QStringLiteral("station-restart-counter"));
    QVERIFY(sub.Connect(broker.Port()));
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes(broker.Port())));
    MainWindow& f = *line.form;
    // The clock moves on, so that each reading has a time of its own to tell it by.
    QTimer clock;
    connect(&clock, &QTimer::timeout, &clock, [&line] { line.time = line.time.addMSecs(1); });
    clock.start(1);
    QTRY_VERIFY(MqttLines(f).size() == 1);
    RunWithoutPauses(f);
    QTRY_VERIFY_WITH_TIMEOUT(ReadLines(f).size() >= 4, 20000);
    broker.Stop();
    const qsizetype before = ReadLines(f).size();
    QTRY_VERIFY_WITH_TIMEOUT(ReadLines(f).size() >= before + 6, 20000);
    QCOMPARE(broker.Restart(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(MqttLines(f).size() == 3, 20000);
    const qsizetype after = ReadLines(f).size();
    QTRY_VERIFY_WITH_TIMEOUT(ReadLines(f).size() >= after + 4, 20000);
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    const QString port = QString::number(broker.Port());
    QCOMPARE(
        MqttLines(f),
        (QStringList{"black MQTT connected to 127.0.0.1:" + port, "maroon MQTT unavailable: The connection was lost.",
                     "black MQTT connected to 127.0.0.1:" + port}));

    // Every reading the log shows arrives, in the log's order. QoS 1 is at least once: a
    // reading whose acknowledgement the outage took may come again, never a new one
    // before an older one.
    const QStringList logged = ReadLines(f);
    QVERIFY(sub.WaitForSubscriptions(2));
    QStringList texts;
    const auto firstArrivals = [&] {
        texts.clear();
        QSet<QString> seen;
        QString last;
        for (const MqttReceived& m : sub.Messages()) {
            const QJsonObject json = QJsonDocument::fromJson(m.payload).object();
            const QString time = json.value("time").toString();
            if (seen.contains(time))
                continue;
            if (time < last)
                return false;
            seen.insert(time);
            last = time;
            texts << json.value("text").toString();
        }
        return true;
    };
    QVERIFY2(MqttSubscriber::Wait([&] { return firstArrivals() && texts.size() >= logged.size(); }, 20000),
             qPrintable(QStringLiteral("%1 of %2 readings arrived").arg(texts.size()).arg(logged.size())));
    QTest::qWait(300);
    QVERIFY(firstArrivals());
    QCOMPARE(texts, logged);
}

QTEST_MAIN(StationPublishTest)
#include "StationPublish_test.moc"
