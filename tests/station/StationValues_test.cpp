// Typed values through the whole reading path, against the simulator and without a
// window: the log's message line in engineering units, the alarms judged so (a negative
// limit), a NaN float and a bad key as failed reads with their reason in the statistics,
// the history and the alarms, coils and discrete inputs, a short reply as a wrong reply,
// the MQTT message with unit and raw, and the upload frame only for a 16-bit node.
#include "history/HistoryStore.h"
#include "polling/LogColours.h"
#include "station/Station.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/MqttSubscriber.h"
#include "tests/support/SlaveSim.h"
#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"
#include "upload/ServerUpload.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The colour is how the tests tell an alarm (red), a normal read (green) and a failure or
// complaint (maroon) apart, so it is stored with the text.
struct LoggedLine {
    QString text;
    QColor colour;
};

// A station in a temporary working folder with a fixed clock, its log kept as lines.
struct ValueStation {
    // Stands before station so that it outlives it: members are destroyed in reverse order, and
    // the folder goes last.
    QTemporaryDir dir;
    Station station;
    std::vector<LoggedLine> lines;
    // Collected so that a test can check that nothing came this way, as badKeysAreToldOnceAtLoad()
    // does for complaints that belong in the log.
    QStringList told;

    // The hooks are in place before Start(), so the complaints made while the config is loaded are
    // among the lines.
    ValueStation()
    {
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        station.clock.date = [] { return QDate(2026, 12, 21); };
        station.clock.time = [] { return QTime(10, 0, 0); };
        station.tell = [this](const QString& text) { told.append(text); };
        station.Log().AddView([this](const QString& text, const QColor& colour) { lines.push_back({text, colour}); });
    }
    bool Start(const QByteArray& config)
    {
        QFile file(dir.filePath(QStringLiteral("config/config.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
            return false;
        // Closed by hand because the file would otherwise stay open until the function returns,
        // and station.Start() could read it before the buffered text is written.
        file.close();
        station.Start(dir.path());
        return station.OpenLine(station.Settings().line) && WaitForIdle() && station.PortOpen();
    }
    bool WaitForIdle() { return QTest::qWaitFor([this] { return station.LineIdle(); }, 10000); }
    // Visits node `node` and returns the message line the log showed for it.
    QString Visit(int node)
    {
        // Stays empty if no reading is handed on during the visit.
        std::optional<NodeOutcome> seen;
        // Connected for one visit only, and before it begins. The lambda refers to the local seen,
        // so it must be disconnected before this function returns.
        const auto c = QObject::connect(&station.NodeReadings(), &Readings::NodeRead,
                                        [&](const NodeOutcome& outcome) { seen = outcome; });
        // Needed for the fixed index below: with the old lines gone, entry 0 is this visit's stamp
        // and entry 1 its message.
        lines.clear();
        station.Visit(node);
        // The result is not looked at here. If the wait times out without an entry, the caller
        // gets an empty message and its comparison fails.
        WaitForIdle();
        QObject::disconnect(c);
        // Falls back to an empty outcome, so last does not go on showing an earlier visit's
        // reading.
        last = seen.value_or(NodeOutcome{});
        // A read's entry: its stamp, then its message.
        return lines.size() >= 2 ? lines.at(1).text : QString();
    }
    // The colour of the line that Visit() returned, or an invalid colour if there was none. Like
    // last, it describes the latest visit only.
    QColor LastColour() const { return lines.size() >= 2 ? lines.at(1).colour : QColor(); }
    NodeOutcome last;
};

// The slave is fixed at 1. The next section's header is put straight after rest, so rest has to
// end with a newline.
QByteArray Node(int n, const QByteArray& name, int address, int command, const QByteArray& rest)
{
    return "[node_info" + QByteArray::number(n) + "]\nrun_read_flag=1\nnode_name=" + name + "\nnode=1\naddres="
        + QByteArray::number(address) + "\ncommand=" + QByteArray::number(command) + "\n" + rest;
}

const QByteArray kNoAlarm = "alarm_mode=2\n";

// Registers of the simulator: a signed temperature of -20.5 (0xFF33 at scale 0.1), an
// energy counter of 123456789 over two registers, 123456.0 as f32 CDAB, a NaN f32, and
// a discrete input and a coil.
const QString kMap = QStringLiteral("slave 1 holding 10 = 0xFF33\n"
                                    "slave 1 holding 20 = 0x075B 0xCD15\n"
                                    "slave 1 input 30 = 0x2000 0x47F1\n"
                                    "slave 1 holding 40 = 0x7FC0 0x0000\n"
                                    "slave 1 holding 50 = 250\n"
                                    "slave 1 discrete 5 = 0\n"
                                    "slave 1 coil 6 = 1\n");

QByteArray Nodes()
{
    // The unit is written as the two UTF-8 bytes of the degree sign, with "C" in a literal of its
    // own: C is a hex digit, so \xB0C would be read as one escape. Nodes 7 and 8 share their
    // registers with the good nodes 9 and 2, so their failures come from their keys and not from
    // the simulator.
    return Node(1, "Temp", 10, 3,
                "data_type=s16\nscale=0.1\nunit=\xC2\xB0" "C\nalarm_mode=0\ndata_mode=0\nlower_limit=-20\n"
                "upper_limit=85.5\n")
        + Node(2, "Energy", 20, 3, "data_type=u32\nunit=kWh\n" + kNoAlarm)
        + Node(3, "Flow", 30, 4, "data_type=f32\nword_order=CDAB\nunit=m3/h\n" + kNoAlarm)
        + Node(4, "Door", 5, 2, "alarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=1\n")
        + Node(5, "Pump", 6, 1, "alarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=0\n")
        + Node(6, "Broken", 40, 3, "data_type=f32\n" + kNoAlarm)
        + Node(7, "Odd", 50, 3, "data_type=x16\nscale=0\n" + kNoAlarm)
        + Node(8, "Remote", 20, 3, "data_type=u32\nalarm_mode=1\n")
        + Node(9, "Plain", 50, 3, "alarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n");
}

// extraForm goes in front of the nodes because its keys have to fall under [form]; it must bring
// its own newline.
QByteArray Config(const QString& port, const QByteArray& nodes, const QByteArray& extraForm = {})
{
    return "[form]\ncaption=Values\nport=" + port.toUtf8() + "\nbaud=19200\n" + extraForm + nodes;
}

// The trailing spaces belong to the log's text and are compared, so they must not be trimmed.
const QString kCustomAnalog = QStringLiteral("Custom alarm setting    Date type:Analog    ");
const QString kNone = QStringLiteral("None alarm set     ");

// A payload that is not a JSON object gives an empty one, so the lookups made on it fail their
// comparisons and nothing crashes.
QJsonObject Json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

// Each test has its own simulator and station, so counters, alarms and history start empty and
// exact counts can be expected.
class StationValuesTest : public QObject {
    Q_OBJECT
private slots:
    void badKeysAreToldOnceAtLoad();
    void readsInEngineeringUnits_data();
    void readsInEngineeringUnits();
    void failuresKeepTheirReason();
    void alarmsInEngineeringUnits();
    void shortReplyIsAWrongReply_data();
    void shortReplyIsAWrongReply();
    void historyKeepsValueAndRaw();
    void mqttCarriesUnitAndRaw();
    void uploadOnlyFor16BitNodes();
};

void StationValuesTest::badKeysAreToldOnceAtLoad()
{
    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    ValueStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), Nodes())));
    QStringList maroon;
    // The lines are still those of Start(), as no node has been visited yet: the complaints come
    // from loading, before anything is read.
    for (const LoggedLine& line : core.lines) {
        if (line.colour == LogColour::Maroon)
            maroon << line.text;
    }
    // One line a section, however many of its keys are wrong; the nodes stay listed.
    QCOMPARE(maroon,
             QStringList({QStringLiteral("node_info7: data_type 'x16' is not a type; scale '0' is not a number other "
                                         "than 0; its reads fail"),
                          QStringLiteral("node_info8: alarm_mode 1 (read alarm remotely) needs a 16-bit data_type, "
                                         "not 'u32'; its reads fail")}));
    QCOMPARE(core.station.NodeCount(), 9);
    // Bad node keys are reported in the log alone and not through tell.
    QVERIFY(core.told.isEmpty());
}

void StationValuesTest::readsInEngineeringUnits_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<double>("engineering");
    QTest::addColumn<QString>("requests"); // what the simulator was asked

    // 0xFF33 is 65331 as a plain register and -205 as s16; times 0.1 that is -20.5, under the
    // limit of -20, so red. Name, value and unit are padded to 20 characters before the alarm
    // text.
    QTest::newRow("s16 scaled, below a negative limit")
        << 1
        << QStringLiteral("Temp:-20.5 \u00B0C       ") + kCustomAnalog + QStringLiteral("Lower limit:-20  Upper limit:85.5 ")
        << "red" << -20.5 << "fn=03 addr=10";
    // The first register is the high half: 0x075B and 0xCD15 make 0x075BCD15, or 123456789. The
    // text is exactly 20 characters long, so no space is left before the alarm text.
    QTest::newRow("u32 in one request") << 2 << QStringLiteral("Energy:123456789 kWh") + kNone << "green" << 123456789.0
                                        << "fn=03 addr=20";
    // With CDAB the second register goes in front: 0x2000 0x47F1 becomes 0x47F12000, the float
    // 123456.0. Command 4 shows as fn=04 in the request.
    QTest::newRow("f32 CDAB from input registers")
        << 3 << QStringLiteral("Flow:123456.00 m3/h ") + kNone << "green" << 123456.0 << "fn=04 addr=30";
    // A bit of 0 reads as NC and 1 as NO. This node alarms on NC and holds 0, the coil in the next
    // row alarms on NO and holds 1, so both are red.
    QTest::newRow("discrete input, NC alarm")
        << 4 << QStringLiteral("Door:NC             Custom alarm setting    Date type:NO/NC     Alarm type:NC alarm    ")
        << "red" << 0.0 << "fn=02 addr=5";
    QTest::newRow("coil, NO alarm")
        << 5 << QStringLiteral("Pump:NO             Custom alarm setting    Date type:NO/NC     Alarm type:NO alarm    ")
        << "red" << 1.0 << "fn=01 addr=6";
    QTest::newRow("a plain node as always")
        << 9
        << QStringLiteral("Plain:250           ") + kCustomAnalog + QStringLiteral("Lower limit:100  Upper limit:500  ")
        << "green" << 250.0 << "fn=03 addr=50";
}

void StationValuesTest::readsInEngineeringUnits()
{
    QFETCH(int, node);
    QFETCH(QString, message);
    QFETCH(QString, colour);
    QFETCH(double, engineering);
    QFETCH(QString, requests);

    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    ValueStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), Nodes())));
    // Called for its effect alone: it takes what was asked so far, so the call at the end shows
    // this visit's requests only.
    sim.Requests();
    QCOMPARE(core.Visit(node), message);
    QCOMPARE(core.LastColour(), colour == "red" ? LogColour::Red : LogColour::Green);
    QCOMPARE(core.last.Engineering(), std::optional<double>(engineering));
    QCOMPARE(core.last.reading.valueText.isEmpty(), false);
    // A wide value has to come in a single request. A second one would appear after a "|" and
    // break the comparison, since two halves read apart might not belong together.
    QCOMPARE(sim.Requests().join(QLatin1Char('|')), requests);
}

void StationValuesTest::failuresKeepTheirReason()
{
    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    ValueStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), Nodes())));
    // Node 6 is asked for and answered, but its registers 0x7FC0 0x0000 are a NaN as f32. Nodes 7
    // and 8 fail on their keys, so they expect no request at all.
    const struct {
        int node;
        QString section;
        QString reason;
        QString requests;
    } cases[] = {
        {6, QStringLiteral("node_info6"), QStringLiteral("not a number"), QStringLiteral("fn=03 addr=40")},
        {7, QStringLiteral("node_info7"),
         QStringLiteral("data_type 'x16' is not a type; scale '0' is not a number other than 0"), QString()},
        {8, QStringLiteral("node_info8"),
         QStringLiteral("alarm_mode 1 (read alarm remotely) needs a 16-bit data_type, not 'u32'"), QString()},
    };
    for (const auto& c : cases) {
        sim.Requests();
        const QString message = core.Visit(c.node);
        QVERIFY2(message.contains(QStringLiteral(":Read Failed")), qPrintable(message));
        QCOMPARE(core.LastColour(), LogColour::Maroon);
        QCOMPARE(core.last.FailureReason(), c.reason);
        // A failed read hands on no registers, not even for the NaN, where an answer did arrive.
        QVERIFY(core.last.reading.registers.empty());
        // Keys that cannot be used send nothing.
        QCOMPARE(sim.Requests().join(QLatin1Char('|')).remove(QStringLiteral("slave=1 ")).remove(QStringLiteral("")),
                 c.requests);
        // The same text has to reach the outcome, the statistics and the alarms, so that the
        // places where an operator meets the failure agree.
        QCOMPARE(core.station.Statistics().Node(c.section).lastFailure, c.reason);
        QCOMPARE(core.station.Alarms(c.section)->failure, c.reason);
        // Nothing is judged on it.
        QVERIFY(!core.station.Alarms(c.section)->value.active);
    }
    // The NaN's answer was a good one as far as the link goes, so it counts as good even though
    // lastFailure names the reason.
    QCOMPARE(core.station.Statistics().Node(QStringLiteral("node_info6")).good, quint64(1));
    QVERIFY(core.station.History().Sync());
    QStringList reasons;
    QVERIFY(core.station.History().Reads({QStringLiteral("node_info6"), 1, 40}, 0, std::numeric_limits<qint64>::max(),
                                         [&](const HistoryRead& read) { reasons << read.reason; }));
    // One visit, one record: the failed read is kept in the history with its reason.
    QCOMPARE(reasons, QStringList{QStringLiteral("not a number")});
}

// The history keeps each read's engineering value and, where they say more than it, the
// registers it came from; a plain register's row has none.
void StationValuesTest::historyKeepsValueAndRaw()
{
    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    ValueStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), Nodes())));
    // A scaled or wide value also keeps its registers, since -20.5 alone does not show that 0xFF33
    // was read. For the discrete input and the plain register the value is the raw reading, so raw
    // stays empty.
    const struct {
        int node;
        quint16 reg;
        double value;
        std::vector<quint16> raw;
    } cases[] = {
        {1, 10, -20.5, {0xFF33}},
        {2, 20, 123456789, {0x075B, 0xCD15}},
        {3, 30, 123456, {0x2000, 0x47F1}},
        {4, 5, 0, {}}, // a discrete input is its value
        {9, 50, 250, {}},
    };
    for (const auto& c : cases)
        core.Visit(c.node);
    // A visit outside a run leaves its record in the batch of the next tick.
    core.station.CommitHistory();
    // Follows the commit: the batch has to be handed over first, and then Sync() makes it
    // available to the queries below.
    QVERIFY(core.station.History().Sync());
    for (const auto& c : cases) {
        const QString section = QStringLiteral("node_info%1").arg(c.node);
        std::vector<HistoryRead> reads;
        // The history is looked up by section, slave and register, so a record stored under
        // another address would not be found and the count below would be 0.
        QVERIFY(core.station.History().Reads({section, 1, c.reg}, 0, std::numeric_limits<qint64>::max(),
                                             [&](const HistoryRead& read) { reads.push_back(read); }));
        QVERIFY2(reads.size() == 1, qPrintable(section));
        // Checked first because the next line dereferences the optional; a failed read would have
        // no value.
        QVERIFY2(reads.front().value.has_value(), qPrintable(section));
        QCOMPARE(*reads.front().value, c.value);
        QCOMPARE(reads.front().raw, c.raw);
    }
}

void StationValuesTest::alarmsInEngineeringUnits()
{
    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    ValueStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), Nodes())));
    const QString temp = QStringLiteral("node_info1");
    // -20.5 is below the limit of -20: raised, low.
    core.Visit(1);
    QVERIFY(core.station.Alarms(temp)->value.active);
    // The alarm keeps the scaled value, not the register's 65331.
    QCOMPARE(core.station.Alarms(temp)->value.value, -20.5);
    // -19.9 (0xFF39) is inside: cleared. As a plain register 65337 would have been high.
    QVERIFY(sim.SetMap(QStringLiteral("slave 1 holding 10 = 0xFF39")));
    QVERIFY(core.Visit(1).startsWith(QStringLiteral("Temp:-19.9 \u00B0C ")));
    QCOMPARE(core.LastColour(), LogColour::Green);
    // The same station sees all three values, so this is the clearing of the alarm raised above,
    // and the last step shows that it can be raised again.
    QVERIFY(!core.station.Alarms(temp)->value.active);
    // 85.6 is above 85.5.
    QVERIFY(sim.SetMap(QStringLiteral("slave 1 holding 10 = 856")));
    // 856 times 0.1 is 85.6. The limit of 85.5 is a fraction, so this also shows that limits are
    // not rounded to whole numbers.
    QVERIFY(core.Visit(1).startsWith(QStringLiteral("Temp:85.6 \u00B0C ")));
    QVERIFY(core.station.Alarms(temp)->value.active);
}

// A well-formed answer with one register fewer than the two asked for.
void StationValuesTest::shortReplyIsAWrongReply_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("serial") << false;
    QTest::newRow("network") << true;
}

void StationValuesTest::shortReplyIsAWrongReply()
{
    QFETCH(bool, tcp);
    // Port 0 lets the system pick a free port; TcpPort() then gives the text that goes into the
    // config's port key in place of the serial device.
    SlaveSim sim(kMap, tcp ? QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")} : QStringList{});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    ValueStation core;
    QVERIFY(core.Start(Config(tcp ? sim.TcpPort() : sim.DevicePath(), Nodes())));
    // Set after Start(), so that opening the line is not disturbed and the visit is the first
    // request to meet it.
    QVERIFY(sim.SetFault(QStringLiteral("fewer")));
    QVERIFY(core.Visit(2).startsWith(QStringLiteral("Energy:Read Failed")));
    // Confirms that the simulator was asked for two registers and did send the short answer, so
    // the failure was not caused by something else.
    QVERIFY(sim.WaitForLog(QStringLiteral("fn=03 addr=20 count=2 ok fewer")));
    const LinkCounters& counters = core.station.Statistics().Node(QStringLiteral("node_info2"));
    // One request: a wrong reply is not asked for again within the visit, over serial or network.
    QCOMPARE(counters.requests, quint64(1));
    QCOMPARE(counters.wrongReply, quint64(1));
    QCOMPARE(counters.lastFailure, QStringLiteral("wrong reply"));
    QCOMPARE(core.last.FailureReason(), QStringLiteral("wrong reply"));
}

void StationValuesTest::mqttCarriesUnitAndRaw()
{
    if (!MqttBroker::Installed())
        QSKIP("mosquitto is not installed (scripts/install-deps.sh installs it)");
    MqttBroker broker;
    QVERIFY2(broker.Start().isEmpty(), "the broker did not start");
    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    MqttSubscriber sub(QStringLiteral("station/#"));
    QVERIFY(sub.Connect(broker.Port()));
    // The subscription must be in force before the station connects and publishes, or the first
    // readings could be missed.
    QVERIFY(sub.WaitForSubscriptions(1));
    ValueStation core;
    QVERIFY(core.Start(
        Config(sim.DevicePath(), Nodes(), "mqtt_broker=mqtt://127.0.0.1:" + QByteArray::number(broker.Port()) + "\n")));
    // 65331 is 0xFF33 as JSON carries it. Node 6 fails on its NaN, so its value is null and raw is
    // empty although the registers were answered; node 4 has no unit and sends its bit as raw.
    const struct {
        int node;
        QString topic;
        QJsonValue value;
        QString unit;
        QJsonArray raw;
    } cases[] = {
        {1, QStringLiteral("station/node_info1/reading"), -20.5, QStringLiteral("\u00B0C"), {65331}},
        {2, QStringLiteral("station/node_info2/reading"), 123456789, QStringLiteral("kWh"), {0x075B, 0xCD15}},
        {3, QStringLiteral("station/node_info3/reading"), 123456, QStringLiteral("m3/h"), {0x2000, 0x47F1}},
        {4, QStringLiteral("station/node_info4/reading"), 0, QString(), {0}},
        {6, QStringLiteral("station/node_info6/reading"), QJsonValue::Null, QString(), {}},
    };
    for (const auto& c : cases) {
        core.Visit(c.node);
        QVERIFY2(sub.WaitFor(c.topic, 1), qPrintable(c.topic));
        const QJsonObject json = Json(sub.On(c.topic).at(0).payload);
        QCOMPARE(json.value("value"), c.value);
        QCOMPARE(json.value("unit").toString(), c.unit);
        // Needed beside the comparison above: a missing key also reads as an empty string, so only
        // this tells an empty unit, as with nodes 4 and 6, from none.
        QVERIFY(json.contains("unit"));
        QCOMPARE(json.value("raw").toArray(), c.raw);
    }
    // A plain node's message is as it always was: no unit, no raw, the register.
    core.Visit(9);
    const QString plain = QStringLiteral("station/node_info9/reading");
    QVERIFY(sub.WaitFor(plain, 1));
    const QByteArray payload = sub.On(plain).at(0).payload;
    // Compared as bytes and not as parsed JSON, so the order of the keys and the way the number is
    // written are held fixed as well.
    QVERIFY2(payload.contains(",\"function\":3,\"value\":250,\"verdict\":\"normal\","), payload.constData());
    QVERIFY(!payload.contains("\"unit\""));
    QVERIFY(!payload.contains("\"raw\""));
}

void StationValuesTest::uploadOnlyFor16BitNodes()
{
    SlaveSim sim(kMap);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QTcpServer server;
    // No port is named, so the system picks a free one, and serverPort() passes it on to the
    // station below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ValueStation core;
    // The s16 temperature (device 7) and the u32 energy (device 8) are both flagged.
    const QByteArray nodes = Node(1, "Temp", 10, 3, "data_type=s16\nscale=0.1\ndevice_id_flag=1\ndevice_id=7\n" + kNoAlarm)
        + Node(2, "Energy", 20, 3, "data_type=u32\ndevice_id_flag=1\ndevice_id=8\n" + kNoAlarm);
    QVERIFY(core.Start(Config(sim.DevicePath(), nodes)));
    core.station.Upload().cloudService = true;
    core.station.ConnectServer(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    QVERIFY(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    // The socket belongs to the server, which deletes it, so the test must not.
    QTcpSocket* peer = server.nextPendingConnection();
    // The server seeing a connection does not mean that the station knows of it yet; a visit made
    // before then might have no link to send on.
    QVERIFY(QTest::qWaitFor([&] { return core.station.Upload().Link().Connected(); }, 5000));
    QCOMPARE(core.station.SelectMode(Station::Mode::LocalRead), Station::ModeRefusal::None);
    QVERIFY(core.WaitForIdle());
    // The wide node is visited before and after the 16-bit one, so a frame wrongly sent for it
    // would show up at either end of the received bytes.
    core.Visit(2);
    core.Visit(1);
    core.Visit(2);
    // The 16-bit node's raw register goes out; the wide node sends no frame.
    const QByteArray frame = UploadFrame(7, 0xFF33);
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // TCP may deliver the frame in pieces, so the bytes are gathered until there are
            // enough for one frame.
            received += peer->readAll();
            return received.size() >= frame.size();
        },
        5000));
    // Having one frame's worth is not the end of the check: this gives an unwanted further frame
    // time to arrive, so that the exact comparison below can catch it.
    QTest::qWait(50);
    received += peer->readAll();
    // Compared as hex so that a difference can be read in the test's output.
    QCOMPARE(received.toHex(' '), frame.toHex(' '));
}

QTEST_GUILESS_MAIN(StationValuesTest)
#include "StationValues_test.moc"
