// Publishing in a running station: the settings read at start-up, the log's lines for a
// broker reached, unreachable or refused and for faulty settings, the password kept out
// of the log and the config file, and the will of a station that is killed.
#include "polling/LogColours.h"
#include "polling/TRichEdit.h"
#include "publish/MqttPublisher.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/MqttSubscriber.h"
#include "tests/support/Station.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// The log's lines that start with "MQTT", each with its colour's name.
QStringList MqttLines(TForm1& f)
{
    QStringList lines;
    for (int i = 0; i < f.RichEdit1->LineCount(); ++i) {
        const QString line = f.RichEdit1->Line(i);
        if (!line.startsWith(QLatin1String("MQTT")))
            continue;
        const QColor colour = f.RichEdit1->LineColour(i);
        lines << (colour == LogColour::Maroon ? QStringLiteral("maroon ") : colour == LogColour::Black ? QStringLiteral("black ") : QStringLiteral("other ")) + line;
    }
    return lines;
}

QString LogText(TForm1& f)
{
    return f.RichEdit1->toPlainText();
}

QByteArray Form(const QByteArray& keys)
{
    return ConfigText("[node_info1]\nrun_read_flag=1\nnode_name=Tank\nnode=1\naddres=0\ncommand=3\n").replace("[form]\n", "[form]\n" + keys);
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
};

void StationPublishTest::init()
{
    if (!MqttBroker::Installed())
        QSKIP("mosquitto is not installed (scripts/install-deps.sh installs it)");
}

void StationPublishTest::noBrokerNoPublisher()
{
    Station station;
    station.WriteConfig(Form(""));
    TForm1& f = station.Start();
    QVERIFY(!f.Publisher);
    QCOMPARE(MqttLines(f), QStringList());
}

void StationPublishTest::brokerReachedOnce()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("line7/status"));
    QVERIFY(sub.Connect(broker.Port()));
    auto station = std::make_unique<Station>();
    const QByteArray config = Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port()) + "\nmqtt_topic=line7\n");
    station->WriteConfig(config);
    TForm1& f = station->Start();
    QVERIFY(f.Publisher);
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
    Station station;
    station.WriteConfig(Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(MqttBroker::FreePort()) + "\n"));
    TForm1& f = station.Start();
    QTRY_COMPARE(MqttLines(f), QStringList{"maroon MQTT unavailable: Connection refused"});
    // Attempts at 1 s and 2 s later: still one outage, one line.
    QTest::qWait(3500);
    QCOMPARE(MqttLines(f), QStringList{"maroon MQTT unavailable: Connection refused"});
}

void StationPublishTest::faultySettings_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<int>("permissions");  // of the password file "pw" holding "hunter2"
    QTest::addColumn<QString>("line");
    const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("malformed broker") << QByteArray("mqtt_broker=127.0.0.1:1883\n") << owner
                                      << "MQTT unavailable: mqtt_broker \"127.0.0.1:1883\" is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    QTest::newRow("password in the address")
        << QByteArray("mqtt_broker=mqtt://u:hunter2@127.0.0.1\n") << owner
        << "MQTT unavailable: mqtt_broker \"mqtt://u:hunter2@127.0.0.1\" holds a login: give mqtt_user and mqtt_password_file instead";
    QTest::newRow("password file others may read")
        << QByteArray("mqtt_broker=mqtt://127.0.0.1\nmqtt_user=u\nmqtt_password_file=pw\n") << (owner | int(QFile::ReadGroup))
        << "MQTT unavailable: mqtt_password_file \"pw\" may be read by others than its owner (chmod 600 it)";
    QTest::newRow("password file missing")
        << QByteArray("mqtt_broker=mqtt://127.0.0.1\nmqtt_user=u\nmqtt_password_file=nothing-here\n") << owner
        << "MQTT unavailable: mqtt_password_file \"nothing-here\" does not exist";
    QTest::newRow("CA file missing") << QByteArray("mqtt_broker=mqtts://127.0.0.1\nmqtt_cafile=ca.pem\n") << owner
                                     << "MQTT unavailable: mqtt_cafile \"ca.pem\" cannot be read: No such file or directory";
}

void StationPublishTest::faultySettings()
{
    QFETCH(QByteArray, keys);
    QFETCH(int, permissions);
    QFETCH(QString, line);
    Station station;
    station.WriteConfig(Form(keys));
    station.WriteFile(station.Folder() + QStringLiteral("/pw"), "hunter2\n");
    QVERIFY(QFile::setPermissions(station.Folder() + QStringLiteral("/pw"), QFile::Permissions(permissions)));
    TForm1& f = station.Start();
    QCOMPARE(MqttLines(f), QStringList{QStringLiteral("maroon ") + line});
    QVERIFY(!f.Publisher);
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
    Station station;
    const QByteArray config = Form("mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port())
                                   + "\nmqtt_user=station1\nmqtt_password_file=pw\n");
    station.WriteConfig(config);
    station.WriteFile(station.Folder() + QStringLiteral("/pw"), "hunter2\n");
    QVERIFY(QFile::setPermissions(station.Folder() + QStringLiteral("/pw"), QFile::ReadOwner | QFile::WriteOwner));
    TForm1& f = station.Start();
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
    Station folder;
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
    MqttSubscriber late(QStringLiteral("station/status"));
    QVERIFY(late.Connect(broker.Port()));
    QVERIFY(late.WaitForCount(1));
    QCOMPARE(late.Messages().at(0).payload, QByteArray("offline"));
    QVERIFY(late.Messages().at(0).retained);
}

QTEST_MAIN(StationPublishTest)
#include "StationPublish_test.moc"
