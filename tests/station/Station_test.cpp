// The station without a window: a run started through Station alone against the
// simulator, its log lines in their colours, the reads in the history, the open's
// failures in words, and the unattended start with its retry.
#include "alarms/AlarmState.h"
#include "history/HistoryStore.h"
#include "link/SerialReceiver.h"
#include "polling/LogColours.h"
#include "station/Station.h"
#include "tests/support/SlaveSim.h"
#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"
#include "upload/ServerUpload.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Texts() picks lines by this colour. The tests read green as a value within the limits, red as
// one beyond them, maroon as a problem in words and black as a stamp or a plain notice.
struct LoggedLine {
    QString text;
    QColor colour;
};

// A station in a temporary working folder with a fixed clock, its log kept as lines.
struct CoreStation {
    // Declared before the station and so destroyed after it: the folder is removed once the
    // station has let go of its files.
    QTemporaryDir dir;
    Station station;
    std::vector<LoggedLine> lines;
    QStringList told;

    // Clock, tell and log view are in place before a test calls Start, because Start itself can
    // log, as the config problems checked right after it show. The lambdas hold this, so the
    // object must stay where it was built.
    CoreStation()
    {
        // Opening a file for writing creates the file but not its folder, so WriteConfig depends
        // on this.
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        // With date and time standing still, stamps and alarm times can be compared exactly. The
        // run's tick and the retry still go by real timers.
        station.clock.date = [] { return QDate(2026, 12, 21); };
        station.clock.time = [] { return QTime(10, 0, 0); };
        station.tell = [this](const QString& text) { told.append(text); };
        station.Log().AddView([this](const QString& text, const QColor& colour) { lines.push_back({text, colour}); });
    }
    // WriteOnly truncates, so a second call replaces the whole config. The file is closed on
    // return, which puts the text on disk before Start or LoadConfig reads it.
    void WriteConfig(const QByteArray& text)
    {
        QFile file(dir.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Keeps the order of logging: value(0) is the first line of that colour, last() the newest.
    QStringList Texts(const QColor& colour) const
    {
        QStringList texts;
        for (const LoggedLine& line : lines) {
            if (line.colour == colour)
                texts.append(line.text);
        }
        return texts;
    }
    // Opening, taking a mode and visiting a node go on after their calls return, so tests wait
    // here before looking at results. The wait runs the event loop, which lets timers, sockets and
    // signals work meanwhile, and gives false if the line is still busy after ms.
    bool WaitForIdle(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return station.LineIdle(); }, ms);
    }
};

// extraForm lands inside [form], ahead of the first node section, so it must be whole "key=value"
// lines, each with its line end. Both nodes read device 1, at addresses 1 and 2, with limits 100
// to 500: from the map "holding 1 = 250 600" Tank level gets 250, inside, and Boiler 600, beyond.
QByteArray Config(const QString& port, const QByteArray& extraForm = {})
{
    return "[form]\ncaption=Core station\nport=" + port.toUtf8() + "\nbaud=19200\n" + extraForm
        + "[node_info1]\nrun_read_flag=1\nnode_name=Tank level\nnode=1\naddres=1\ncommand=3\nalarm_mode=0\n"
          "data_mode=0\nlower_limit=100\nupper_limit=500\n"
          "[node_info2]\nrun_read_flag=1\nnode_name=Boiler\nnode=1\naddres=2\ncommand=3\nalarm_mode=0\n"
          "data_mode=0\nlower_limit=100\nupper_limit=500\n";
}

} // namespace

// Each slot builds its own station, and a simulator where it needs one, so the slots do not depend
// on their order. A slot ending in _data supplies the rows for the slot it is named after, which
// then runs once per row.
class StationTest : public QObject {
    Q_OBJECT
private slots:
    void runWithoutWindow();
    void uploadFramesWithoutWindow();
    void openFailureIsToldInWords();
    void alarmsFollowTheReads();
    void tickFromTheConfig_data();
    void tickFromTheConfig();
    void alarmsSurviveARestart();
    void startRefusals_data();
    void startRefusals();
    void autoStartRetriesUntilThePortComes();
    void autoStartWithoutNodesOrPort_data();
    void autoStartWithoutNodesOrPort();
};

// Follows the order an operator would: start, open the port, take the mode, start the run, stop
// it. The log and the history are judged after the line has gone idle.
void StationTest::runWithoutWindow()
{
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoreStation core;
    core.WriteConfig(Config(sim.DevicePath()));
    core.station.Start(core.dir.path());
    QVERIFY(core.station.History().IsOpen());
    QCOMPARE(core.station.NodeCount(), 2);

    // A spy counts from its construction on, so each one is set up before the call that is to emit
    // its signal.
    QSignalSpy opened(&core.station, &Station::PortOpened);
    // True means no more than that the attempt was taken up: openFailureIsToldInWords gets true
    // for a device that does not exist. PortOpen() after the wait gives the outcome.
    QVERIFY(core.station.OpenLine(core.station.Settings().line));
    QVERIFY(core.WaitForIdle());
    QCOMPARE(opened.count(), 1);
    QVERIFY(core.station.PortOpen());
    QSignalSpy taken(&core.station, &Station::ModeTaken);
    QCOMPARE(core.station.SelectMode(Station::Mode::LocalRead), Station::ModeRefusal::None);
    QVERIFY(core.WaitForIdle());
    QCOMPARE(taken.count(), 1);

    QSignalSpy started(&core.station, &Station::RunStarted);
    QSignalSpy ended(&core.station, &Station::RunEnded);
    // The three texts are the pause between nodes, the pause between batches and the run time in
    // hours, as the columns of startRefusals name them. Zero hours do not end the run at once,
    // since its tick is active afterwards.
    QCOMPARE(core.station.StartRun({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}),
             Station::RunRefusal::None);
    QCOMPARE(started.count(), 1);
    QVERIFY(core.station.Run().Tick().isActive());
    // The interval used when the config has no tick_ms, as in the "not set" row of
    // tickFromTheConfig.
    QCOMPARE(core.station.Run().Tick().interval(), 300);
    // Two ticks of the real timer read both nodes.
    QVERIFY(QTest::qWaitFor([&] { return core.Texts(LogColour::Red).size() >= 1; }, 5000));
    core.station.StopRun();
    // RunEnded has been emitted by the time StopRun returns. The wait after it is for a read that
    // may still be on the line.
    QCOMPARE(ended.count(), 1);
    QVERIFY(core.WaitForIdle());

    // "Tank level:250 " is 15 characters and "Boiler:600 " is 11. The closing space is part of the
    // comparison, so a value such as 2500 would not pass for 250. What follows the value is left
    // open.
    QCOMPARE(core.Texts(LogColour::Green).value(0).left(15), QStringLiteral("Tank level:250 "));
    QCOMPARE(core.Texts(LogColour::Red).value(0).left(11), QStringLiteral("Boiler:600 "));
    // Each entry: a black stamp, then its message.
    QVERIFY(core.lines.size() >= 4);
    QCOMPARE(core.lines.at(0).colour, LogColour::Black);
    QCOMPARE(core.lines.at(0).text, core.station.clock.Stamp(StampForm::Read));

    // The history holds both reads.
    QVERIFY(core.station.History().Sync());
    int reads = 0;
    // The key is the node's section, its device and its address, and the time range is wide open.
    // The comparisons sit in a callback that would not run at all on an empty result, which is why
    // the reads are counted too.
    QVERIFY(core.station.History().Reads({QStringLiteral("node_info2"), 1, 2}, 0, std::numeric_limits<qint64>::max(),
                                         [&](const HistoryRead& read) {
                                             ++reads;
                                             QCOMPARE(read.value, std::optional<quint16>(600));
                                             QCOMPARE(read.verdict, QStringLiteral("alarm"));
                                         }));
    // One Boiler read, because the run was stopped soon after the first red line, while the next
    // visit to Boiler was still about two ticks of 300 ms away.
    QCOMPARE(reads, 1);
    QVERIFY(core.told.isEmpty());
    // The port was stored.
    QCOMPARE(core.station.Config().ReadString(QStringLiteral("form"), QStringLiteral("port"), QString()),
             sim.DevicePath());
}

void StationTest::uploadFramesWithoutWindow()
{
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QTcpServer server;
    // Without a port number the system picks a free one, so the config and the checks take it from
    // serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost));
    CoreStation core;
    QByteArray config = Config(sim.DevicePath());
    // Adds the device keys to the Tank level section alone. Boiler stays without them and serves
    // as the node whose value must not be sent.
    config.replace("node_name=Tank level\n", "node_name=Tank level\ndevice_id_flag=1\ndevice_id=7\n");
    core.WriteConfig(config);
    core.station.Start(core.dir.path());
    // Set before the mode is taken, because Kept() is checked right after that.
    core.station.Upload().cloudService = true;
    core.station.ConnectServer(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    QVERIFY(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    // The socket belongs to the server object, so it is not deleted here. The server can see the
    // connection before the station's side reports it, hence the second wait.
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(QTest::qWaitFor([&] { return core.station.Upload().Link().Connected(); }, 5000));
    // The server is stored with the attempt.
    QCOMPARE(core.station.Config().ReadString(QStringLiteral("form"), QStringLiteral("server_port"), QString()),
             QString::number(server.serverPort()));

    QVERIFY(core.station.OpenLine(core.station.Settings().line));
    QVERIFY(core.WaitForIdle());
    QCOMPARE(core.station.SelectMode(Station::Mode::LocalRead), Station::ModeRefusal::None);
    QVERIFY(core.WaitForIdle());
    // "Local read" keeps a link the cloud service uses.
    QVERIFY(core.station.Upload().Kept());
    QCOMPARE(core.station.StartRun({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}),
             Station::RunRefusal::None);
    // Only the flagged node's value goes out, as its frame.
    QByteArray received;
    // TCP may deliver a frame in pieces, so the bytes are gathered over several looks. Waiting for
    // a red line as well makes sure Boiler has been read, otherwise the absence of its frame would
    // prove nothing.
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += peer->readAll();
            return received.size() >= UploadFrame(7, 250).size() && core.Texts(LogColour::Red).size() >= 1;
        },
        5000));
    core.station.StopRun();
    QVERIFY(core.WaitForIdle());
    // The line being idle says nothing about bytes still on their way through the socket, so they
    // get a moment to arrive.
    QTest::qWait(50);
    received += peer->readAll();
    QVERIFY(received.size() >= UploadFrame(7, 250).size());
    // Compared as hex, so that a mismatch prints readable bytes.
    QCOMPARE(received.left(UploadFrame(7, 250).size()).toHex(' '), UploadFrame(7, 250).toHex(' '));
    // Tank level may have been read more than once before the stop, so several frames are allowed.
    // No remainder, and each slice equal to the frame for 7 and 250, means nothing else was sent.
    QCOMPARE(received.size() % UploadFrame(7, 250).size(), 0);
    for (qsizetype at = 0; at < received.size(); at += UploadFrame(7, 250).size())
        QCOMPARE(received.mid(at, UploadFrame(7, 250).size()), UploadFrame(7, 250));
}

// Visits nodes one at a time without a run, so the number of reads behind each alarm phase is
// exact.
void StationTest::alarmsFollowTheReads()
{
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoreStation core;
    // response_timeout is set for the sake of node_info3: nothing answers at device 9, so a visit
    // there has to wait the timeout out.
    QByteArray config = Config(sim.DevicePath(), "response_timeout=100\n");
    config += "[node_info3]\nrun_read_flag=1\nnode_name=Flow\nnode=9\naddres=1\ncommand=3\nalarm_mode=2\n"
              "comm_alarm_after=2\nalarm_priority=critical\n";
    // Both keys go into the Boiler section. The bogus priority costs that key alone: the deadband
    // beside it still holds, as the read of 480 further down shows.
    config.replace("node_name=Boiler\n", "node_name=Boiler\nalarm_deadband=50\nalarm_priority=bogus\n");
    core.WriteConfig(config);
    core.station.Start(core.dir.path());
    // The wrong key: one maroon line naming the section and the key.
    QVERIFY(core.Texts(LogColour::Maroon)
                .contains(QStringLiteral("node_info2: alarm_priority 'bogus' is not low, medium, high or critical; "
                                         "the default is used")));
    QVERIFY(core.station.OpenLine(core.station.Settings().line));
    QVERIFY(core.WaitForIdle());
    QSignalSpy changes(&core.station, &Station::AlarmTransitions);
    // Waiting for the line means the read has been judged before the caller looks at a phase.
    const auto visit = [&](int node) {
        core.station.Visit(node);
        QVERIFY(core.WaitForIdle());
    };
    // A section without alarms gives an empty text, which matches no phase name, so a missing node
    // fails the comparison instead of crashing.
    const auto phase = [&](const char* section, bool communication) {
        const Station::NodeAlarms* alarms = core.station.Alarms(QString::fromLatin1(section));
        return alarms ? PhaseName((communication ? alarms->communication : alarms->value).Phase()) : QString();
    };
    visit(1);
    visit(2);
    QCOMPARE(phase("node_info1", false), QStringLiteral("normal"));
    QCOMPARE(phase("node_info2", false), QStringLiteral("active unacknowledged"));
    // The read of 250 left node_info1 normal and emitted nothing, so the one transition is
    // Boiler's raise. Its first argument is the section.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("node_info2"));
    // The false picks the value alarm; true would stand for the communication alarm, as in the
    // phase helper.
    core.station.AcknowledgeAlarm(QStringLiteral("node_info2"), false, QStringLiteral("anna"));
    QCOMPARE(phase("node_info2", false), QStringLiteral("active acknowledged"));
    QCOMPARE(core.station.Alarms(QStringLiteral("node_info2"))->value.acknowledgedBy, QStringLiteral("anna"));
    // Back inside the limits but within the deadband of 50 below 500: still in alarm.
    QVERIFY(sim.SetMap(QStringLiteral("slave 1 holding 2 = 480")));
    visit(2);
    QCOMPARE(phase("node_info2", false), QStringLiteral("active acknowledged"));
    QVERIFY(sim.SetMap(QStringLiteral("slave 1 holding 2 = 300")));
    // 300 lies below 500 - 50 = 450, so the alarm clears. It goes straight to normal because it
    // was acknowledged; alarmsSurviveARestart shows the same drop without an acknowledgement.
    visit(2);
    QCOMPARE(phase("node_info2", false), QStringLiteral("normal"));
    // The log's colours stay as they were: red only for the read beyond the limit.
    QCOMPARE(core.Texts(LogColour::Red).size(), 1);

    // No device at 9: the communication alarm after two failed visits in a row.
    visit(3);
    QCOMPARE(phase("node_info3", true), QStringLiteral("normal"));
    visit(3);
    QCOMPARE(phase("node_info3", true), QStringLiteral("active unacknowledged"));
    // Points into the station's own alarms. The reload below removes this node, so the pointer
    // must not be used after it.
    const Station::NodeAlarms* flow = core.station.Alarms(QStringLiteral("node_info3"));
    QCOMPARE(flow->failure, QStringLiteral("no answer"));
    QCOMPARE(flow->failingSince, core.station.clock.Now());
    QCOMPARE(flow->keys.rules.priority, AlarmPriority::Critical);
    // A failed read touches no value alarm.
    QCOMPARE(phase("node_info3", false), QStringLiteral("normal"));
    // The alarms follow the list: a node that goes has none any more.
    QByteArray fewer = config;
    // node_info3 was appended last, so cutting from its header takes away that one section and
    // nothing else.
    fewer.truncate(fewer.indexOf("[node_info3]"));
    core.WriteConfig(fewer);
    // Reloads into the running station, without a new Start and with the port still open.
    core.station.LoadConfig(core.station.ConfigPath());
    QVERIFY(!core.station.Alarms(QStringLiteral("node_info3")));
    QCOMPARE(phase("node_info2", false), QStringLiteral("normal"));
}

// Two stations use the same folder, one after the other. The folder must outlive the first
// station, so it is held here and not in a CoreStation.
void StationTest::alarmsSurviveARestart()
{
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    {
        // The inner scope closes the file before the first station reads it.
        QFile file(dir.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Config(sim.DevicePath()));
    }
    const auto start = [&](Station& station) {
        station.clock.date = [] { return QDate(2026, 12, 21); };
        station.clock.time = [] { return QTime(10, 0, 0); };
        // No message is expected in this test, so any that comes fails it with its own text.
        station.tell = [](const QString& text) { QFAIL(qPrintable(text)); };
        station.Start(dir.path());
        QVERIFY(station.OpenLine(station.Settings().line));
        QVERIFY(QTest::qWaitFor([&] { return station.LineIdle(); }, 10000));
    };
    const auto visit = [](Station& station, int node) {
        station.Visit(node);
        QVERIFY(QTest::qWaitFor([&] { return station.LineIdle(); }, 10000));
    };
    {
        // This scope ends the first station, and with it its hold on the port and the history,
        // before the second one starts.
        Station before;
        start(before);
        visit(before, 1);
        visit(before, 2);
        // Tank level reads 250 and has no alarm to acknowledge. The call must leave no trace: the
        // journal below still has one entry, and the node is normal after the restart.
        before.AcknowledgeAlarm(QStringLiteral("node_info1"), false, QStringLiteral("anna"));
        QCOMPARE(before.Alarms(QStringLiteral("node_info2"))->value.Phase(), AlarmPhase::ActiveUnacknowledged);
        // The journal holds the transition, with what it was raised at.
        before.CommitHistory();
        const std::vector<HistoryAlarm> journal = before.History().Alarms(0, std::numeric_limits<qint64>::max());
        QCOMPARE(journal.size(), size_t(1));
        // Boiler sets no alarm_priority, so "high" here is the default. The false marks a value
        // alarm.
        QCOMPARE(journal.front(),
                 (HistoryAlarm{QDateTime(QDate(2026, 12, 21), QTime(10, 0, 0)).toMSecsSinceEpoch(),
                               QStringLiteral("node_info2"), QStringLiteral("Boiler"), false, QStringLiteral("raised"),
                               600, QStringLiteral("high"), QString()}));
    }
    Station after;
    start(after);
    // Nothing has been visited since the start, so this state can only come from what the first
    // station stored. It is held by reference, so the checks after the next visit see what that
    // visit made of it.
    const AlarmState& boiler = after.Alarms(QStringLiteral("node_info2"))->value;
    QCOMPARE(boiler.Phase(), AlarmPhase::ActiveUnacknowledged);
    QVERIFY(boiler.beforeRestart);
    QCOMPARE(boiler.valueAtRaise, std::optional<double>(600));
    QCOMPARE(after.Alarms(QStringLiteral("node_info1"))->value.Phase(), AlarmPhase::Normal);
    // The next read judges it again.
    QVERIFY(sim.SetMap(QStringLiteral("slave 1 holding 2 = 300")));
    visit(after, 2);
    // 300 is within the limits, but nobody acknowledged the alarm, so it waits as cleared instead
    // of going to normal. Having been judged by a fresh read, it no longer counts as from before
    // the restart.
    QCOMPARE(boiler.Phase(), AlarmPhase::ClearedUnacknowledged);
    QVERIFY(!boiler.beforeRestart);
}

// problem is the whole maroon output expected, and an empty text means none. A refused value falls
// back to 300, while 0 is accepted.
void StationTest::tickFromTheConfig_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("problem");
    QTest::newRow("not set") << QByteArray() << 300 << "";
    QTest::newRow("faster") << QByteArray("tick_ms=50\n") << 50 << "";
    // A timer with interval 0 fires whenever the event loop has nothing else to do, which leaves
    // the pace to the line.
    QTest::newRow("as fast as the line") << QByteArray("tick_ms=0\n") << 0 << "";
    QTest::newRow("negative") << QByteArray("tick_ms=-5\n") << 300
                              << "tick_ms '-5' is not 0 or more milliseconds; 300 is used";
    QTest::newRow("not a number") << QByteArray("tick_ms=fast\n") << 300
                                  << "tick_ms 'fast' is not 0 or more milliseconds; 300 is used";
    QTest::newRow("too big for a number") << QByteArray("tick_ms=99999999999\n") << 300
                                          << "tick_ms '99999999999' is not 0 or more milliseconds; 300 is used";
    // As a signed 32-bit number 0xFFFFFFFF is -1, so hex is no way round the lower bound.
    QTest::newRow("hex below 0") << QByteArray("tick_ms=0xFFFFFFFF\n") << 300
                                 << "tick_ms '0xFFFFFFFF' is not 0 or more milliseconds; 300 is used";
}

void StationTest::tickFromTheConfig()
{
    QFETCH(QByteArray, key);
    QFETCH(int, interval);
    QFETCH(QString, problem);
    // 300 instead of 600 keeps both nodes inside their limits, so each read logs a green line.
    // Four green lines then mean that both nodes were read and a second round was made.
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 300\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoreStation core;
    core.WriteConfig(Config(sim.DevicePath(), key));
    core.station.Start(core.dir.path());
    QCOMPARE(core.station.Run().Tick().interval(), interval);
    // Joining all maroon lines also checks their number: a second line would add a '|' and break
    // the match.
    QCOMPARE(core.Texts(LogColour::Maroon).join('|'), problem);
    QVERIFY(core.station.OpenLine(core.station.Settings().line));
    QVERIFY(core.WaitForIdle());
    QCOMPARE(core.station.StartRun({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}),
             Station::RunRefusal::None);
    // Both nodes read, the run going on at its pace.
    QVERIFY(QTest::qWaitFor([&] { return core.Texts(LogColour::Green).size() >= 4; }, 10000));
    core.station.StopRun();
    QVERIFY(core.WaitForIdle());
}

void StationTest::openFailureIsToldInWords()
{
    CoreStation core;
    // A name in the fresh temporary folder that nothing creates, so the open is bound to fail.
    const QString missing = core.dir.filePath(QStringLiteral("ttyNONE1"));
    core.WriteConfig(Config(missing));
    core.station.Start(core.dir.path());
    QVERIFY(core.station.OpenLine(core.station.Settings().line));
    QVERIFY(core.WaitForIdle());
    QVERIFY(!core.station.PortOpen());
    QCOMPARE(core.told, QStringList{QStringLiteral("Open the serial failure")});
    const QStringList reasons = core.Texts(LogColour::Maroon);
    QVERIFY2(!reasons.isEmpty() && reasons.last().startsWith(missing + QStringLiteral(": ")),
             qPrintable(reasons.join('|')));

    // A network address that is no address: told before anything reaches the line.
    core.told.clear();
    // A copy with just the port changed, so the station's own settings stay as they are.
    LineSettings network = core.station.Settings().line;
    network.port = QStringLiteral("tcp://127.0.0.1:70000");
    // 70000 is above 65535, the highest port number, so the address is refused in the call itself
    // and there is no line to wait for.
    QVERIFY(!core.station.OpenLine(network));
    QCOMPARE(core.told, QStringList{QStringLiteral("Open the serial failure")});
    QVERIFY(core.Texts(LogColour::Maroon).last().startsWith(QStringLiteral("tcp://127.0.0.1:70000: port 70000")));
}

// Each row has one bad field and leaves the others valid, which ties the refusal to that field.
// The two long values are the first beyond the range their message gives: 4294968 after 4294967,
// and 1194 after 1193.
void StationTest::startRefusals_data()
{
    QTest::addColumn<QString>("pause");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("told");
    QTest::newRow("empty pause") << ""
                                 << "1"
                                 << "0" << int(Station::RunRefusal::NodePause)
                                 << "Running interval of a single node cannot be empty";
    QTest::newRow("batch too long") << "1"
                                    << "4294968"
                                    << "0" << int(Station::RunRefusal::BatchPause)
                                    << "Running interval of batch nodes error Please input 0 ~ 4294967";
    QTest::newRow("run time too long") << "1"
                                       << "1"
                                       << "1194" << int(Station::RunRefusal::RunHours)
                                       << "Total run time error Please input 0 ~ 1193";
}

// The same bad fields are tried twice, with the port closed and then open, which pins down that
// the port is checked before the fields.
void StationTest::startRefusals()
{
    QFETCH(QString, pause);
    QFETCH(QString, batch);
    QFETCH(QString, hours);
    QFETCH(int, refusal);
    QFETCH(QString, told);
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoreStation core;
    core.WriteConfig(Config(sim.DevicePath()));
    core.station.Start(core.dir.path());
    // Closed: the port's message, whatever the fields.
    QCOMPARE(core.station.StartRun({pause, batch, hours}), Station::RunRefusal::PortClosed);
    QCOMPARE(core.told, QStringList{QStringLiteral("Plese Open serial port")});
    // Cleared so that the later comparison sees the second refusal's message alone.
    core.told.clear();
    QVERIFY(core.station.OpenLine(core.station.Settings().line));
    QVERIFY(core.WaitForIdle());
    QCOMPARE(int(core.station.StartRun({pause, batch, hours})), refusal);
    QCOMPARE(core.told, QStringList{told});
    QVERIFY(!core.station.Running());
}

void StationTest::autoStartRetriesUntilThePortComes()
{
    QTemporaryDir later;
    // The config has to name the port before the simulator exists, so it names a path where a link
    // will be put later.
    const QString device = later.filePath(QStringLiteral("ttyLATER1"));
    CoreStation core;
    core.WriteConfig(Config(device, "autostart=1\nrun_node_pause=0\nrun_batch_pause=0\nrun_hours=0\n"));
    core.station.Start(core.dir.path());
    core.station.AutoStart();
    QVERIFY(core.WaitForIdle());
    QVERIFY(!core.station.PortOpen());
    QVERIFY(core.station.AutoStartRetry().isActive());
    // The same 5 s that the log line promises.
    QCOMPARE(core.station.AutoStartRetry().interval(), 5000);
    const QStringList first = core.Texts(LogColour::Maroon);
    QCOMPARE(first.size(), 1);
    QVERIFY2(first.at(0).startsWith(QStringLiteral("Autostart: ") + device), qPrintable(first.at(0)));
    QVERIFY(first.at(0).endsWith(QStringLiteral("; trying again every 5 s")));
    // Tries every 10 ms from here: more failed tries, no second line for the outage.
    core.station.AutoStartRetry().setInterval(10);
    QTest::qWait(200);
    QVERIFY(core.WaitForIdle());
    QCOMPARE(core.Texts(LogColour::Maroon).size(), 1);
    // Unlike a failed OpenLine by hand, a failed unattended try goes to the log and not through
    // tell.
    QVERIFY(core.told.isEmpty());

    // The device comes: the next try opens it, takes "Local read" and starts the run.
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 300\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    // The link makes the simulator's device appear under the configured name. No events are
    // handled between here and the wait below, so the spy is ready before a retry can succeed.
    QVERIFY(QFile::link(sim.DevicePath(), device));
    QSignalSpy taken(&core.station, &Station::ModeTaken);
    QVERIFY(QTest::qWaitFor([&] { return core.station.Running(); }, 5000));
    QCOMPARE(taken.count(), 1);
    QCOMPARE(taken.at(0).at(0).value<Station::Mode>(), Station::Mode::LocalRead);
    // One notice for the whole outage, matching the single maroon line at its beginning.
    QCOMPARE(core.Texts(LogColour::Black).filter(QStringLiteral("Autostart: ")),
             QStringList{QStringLiteral("Autostart: %1 is open").arg(device)});
    // Nobody fills in the fields on an unattended start, so the pause comes from run_node_pause in
    // the config.
    QCOMPARE(core.station.Run().Settings().nodePauseMs, 0u);
    QVERIFY(QTest::qWaitFor([&] { return core.Texts(LogColour::Green).size() >= 2; }, 5000));
    core.station.StopRun();
    QVERIFY(core.WaitForIdle());
}

// The configs are written out here because Config() always supplies both a port and nodes, and
// each row has to lack one of them.
void StationTest::autoStartWithoutNodesOrPort_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("line");
    QTest::newRow("no nodes") << QByteArray("[form]\ncaption=C\nport=COM1\nautostart=1\n") << "holds no nodes";
    QTest::newRow("no port") << QByteArray("[form]\ncaption=C\nautostart=1\n[node_info1]\nrun_read_flag=1\n")
                             << "stores no port";
}

void StationTest::autoStartWithoutNodesOrPort()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, line);
    CoreStation core;
    core.WriteConfig(config);
    core.station.Start(core.dir.path());
    core.station.AutoStart();
    QVERIFY(core.WaitForIdle());
    QVERIFY(!core.station.PortOpen());
    // No retry, in contrast to the missing device: waiting does not add nodes or a port to the
    // config, so the reason is logged once and that is all.
    QVERIFY(!core.station.AutoStartRetry().isActive());
    const QStringList reasons = core.Texts(LogColour::Maroon);
    QCOMPARE(reasons.size(), 1);
    QVERIFY2(reasons.at(0).contains(line), qPrintable(reasons.at(0)));
}

// Runs the slots under an application object without a GUI, which still gives timers and sockets
// their event loop. QColor is a plain value and needs no window system.
QTEST_GUILESS_MAIN(StationTest)
#include "Station_test.moc"
