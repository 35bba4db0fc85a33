// Coalesced reads through the station's run against the simulator, without a window:
// which requests a pass sends (groups, gaps, the 125 limit and max_registers, a wide
// value at a group's edge, nodes read alone), each node logged and recorded as if read
// alone, the fall-back on exception 2 and on a short reply (kept, forgotten at a load),
// the statistics' rows, and the keys' bad values.
#include "history/HistoryStore.h"
#include "link/RtuLine.h"
#include "polling/LogColours.h"
#include "station/Station.h"
#include "tests/support/SlaveSim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Colour is kept beside the text because it is part of what is checked: Maroon() picks lines by
// colour alone, and nodesAsIfReadAlone() compares text and colour together.
struct LoggedLine {
    QString text;
    QColor colour;
};

// A station in a temporary working folder with a fixed clock, its log kept as lines and
// its readings as outcomes.
struct CoalesceStation {
    // Declared before station, so it is built first and destroyed after it: the folder still
    // exists while the station is torn down.
    QTemporaryDir dir;
    Station station;
    std::vector<LoggedLine> lines;
    std::vector<NodeOutcome> outcomes;

    // Sets the hooks before Start() is called, so the lines logged while the config is loaded are
    // caught too; badKeys() reads them right after Start(). The callbacks hold this object's
    // address, so it has to stay where it was built, as the tests' locals do.
    CoalesceStation()
    {
        // QFile creates a file but not its folder, so without this Write() would fail to open
        // config/config.ini.
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        // The fixed date and time let nodesAsIfReadAlone() compare the log lines and record times
        // of two separate stations for equality.
        station.clock.date = [] { return QDate(2026, 12, 21); };
        station.clock.time = [] { return QTime(10, 0, 0); };
        station.tell = [](const QString&) {};
        station.Log().AddView([this](const QString& text, const QColor& colour) { lines.push_back({text, colour}); });
        QObject::connect(&station.NodeReadings(), &Readings::NodeRead,
                         [this](const NodeOutcome& outcome) { outcomes.push_back(outcome); });
    }
    QString ConfigPath() const { return dir.filePath(QStringLiteral("config/config.ini")); }
    // Replaces the whole config, since WriteOnly truncates. The file is closed, and so flushed,
    // when it goes out of scope at the return, so the caller's next load sees all of it.
    bool Write(const QByteArray& config)
    {
        QFile file(ConfigPath());
        return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
    }
    // The order matters: the config must be on disk before station.Start(), and the settings
    // handed to OpenLine() are read after it. An accepted OpenLine() is not taken as enough; the
    // port must also be open once the line has gone idle.
    bool Start(const QByteArray& config)
    {
        if (!Write(config))
            return false;
        station.Start(dir.path());
        return station.OpenLine(station.Settings().line) && WaitForIdle() && station.PortOpen();
    }
    // Runs the event loop while it waits, so queued results and signals are delivered in the
    // meantime. It gives false if the line is still busy after 10 seconds.
    bool WaitForIdle() { return QTest::qWaitFor([this] { return station.LineIdle(); }, 10000); }
    // One pass of a run with both pauses 0, its ticks given by hand.
    bool Pass()
    {
        // Starts a run only if none is going, so a second Pass() carries on with the same run,
        // while one after StopRun() begins a new one. A refused start fails the pass.
        if (!station.Running()
            && station.StartRun({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")})
                != Station::RunRefusal::None)
            return false;
        // With the timer stopped, a step is taken only by the OnTick() below, so no tick can come
        // in between and add requests to the pass.
        station.Run().Tick().stop();
        // How many ticks a pass takes depends on the grouping, so the loop ends on the node
        // number. The bound of MaxNodes + 1 ticks turns a run that does not come round to node 1
        // into a failure instead of an endless loop.
        for (int k = 0; k <= MaxNodes; ++k) {
            station.Run().OnTick();
            if (!WaitForIdle())
                return false;
            // Looked at after the line has gone idle, so the answers to the last tick are already
            // in lines and outcomes when the pass is reported as done.
            if (station.Run().CurrentNode() == 1)
                return true;
        }
        return false;
    }
    QStringList Maroon() const
    {
        QStringList maroon;
        for (const LoggedLine& line : lines) {
            if (line.colour == LogColour::Maroon)
                maroon << line.text;
        }
        return maroon;
    }
    // The node numbers handed on, in order.
    QList<int> Handed() const
    {
        // Pass() does not clear outcomes, so this covers all passes so far. requestsOfAPass()
        // therefore compares it before its second pass, after which the list would be twice as
        // long.
        QList<int> nodes;
        for (const NodeOutcome& outcome : outcomes)
            nodes << outcome.node;
        return nodes;
    }
};

// The simulator's requests so far as "fn=03 addr=10 count=5 ok", and forgets them.
QStringList Requests(SlaveSim& sim)
{
    // The first word of a log line is dropped, so the slave is not in the result: the node
    // "2/3:12" shows up as "fn=03 addr=12 count=1 ok", told from slave 1's requests only by its
    // place and address.
    QStringList requests;
    for (const QString& line : sim.Log()) {
        QStringList words = line.split(QLatin1Char(' '));
        // The size is tested first, so words[1] exists. Words after the fifth stay in the text,
        // which is how "exception 2" and "ok fewer" reach the expected lists.
        if (words.size() >= 5 && words[1].startsWith(QLatin1String("fn=")))
            requests << words.mid(1).join(QLatin1Char(' '));
    }
    // Forgetting the log here makes the next call return just what was asked since, so a test can
    // compare pass by pass.
    sim.ClearLog();
    return requests;
}

// "3:10" a node of slave 1 reading holding register 10; "3:10:u32" with a data type;
// "1:6" a coil; "x3:10" a node that takes no part in the run; "r3:10" one with the
// remote rule; "2/3:10" of slave 2.
QByteArray Nodes(const QString& text)
{
    // Sections are numbered from 1 in the order of the words, so the third word becomes node_info3
    // with the name N3, and the tests can address a node by its place in the text.
    QByteArray nodes;
    int n = 0;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ++n;
        QByteArray rest = "alarm_mode=2\n";
        int runs = 1;
        // One prefix is taken off at most. After an x the rest is read as the plain form, so x and
        // r cannot be combined.
        if (word.startsWith(QLatin1Char('x'))) {
            runs = 0;
            word.remove(0, 1);
        } else if (word.startsWith(QLatin1Char('r'))) {
            // Its rule's first register (the data mode's) says no more is read.
            rest = "alarm_mode=1\n";
            word.remove(0, 1);
        }
        int slave = 1;
        // Without a slash indexOf gives -1 and the slave stays 1. "2/3:12" gives slave 2 and
        // leaves "3:12" for the split below.
        if (const int slash = int(word.indexOf(QLatin1Char('/'))); slash > 0) {
            slave = word.left(slash).toInt();
            word.remove(0, slash + 1);
        }
        // "3:13:u32" becomes command 3, register 13 and data type u32. A word needs at least one
        // colon, since parts[1] is used without a check.
        const QStringList parts = word.split(QLatin1Char(':'));
        if (parts.size() > 2)
            rest += "data_type=" + parts[2].toLatin1() + "\n";
        // The key is written addres here and in the hand-written configs below; keep the spelling
        // the same in all of them.
        nodes += "[node_info" + QByteArray::number(n) + "]\nrun_read_flag=" + QByteArray::number(runs)
            + "\nnode_name=N" + QByteArray::number(n) + "\nnode=" + QByteArray::number(slave) + "\naddres="
            + parts[1].toLatin1() + "\ncommand=" + parts[0].toLatin1() + "\n" + rest;
    }
    return nodes;
}

// The form keys must stand before the nodes, because a key belongs to the section header above it.
// Both pieces have to end their lines themselves; a form text without its last newline would run
// into the first node's header.
QByteArray Config(const QString& port, const QByteArray& form, const QByteArray& nodes)
{
    return "[form]\ncaption=Coalesce\nport=" + port.toUtf8() + "\nbaud=19200\n" + form + nodes;
}

// The ranges span the addresses asked for by the tests that use this map, from 0 (the first
// register of a remote rule) to 125 in the row on the 125 limit, so no request there meets a
// missing register.
const QString kMap = QStringLiteral("slave 1 holding 0..199 = 7\n"
                                    "slave 2 holding 0..199 = 9\n"
                                    "slave 1 holding 10 = 101 102 103 104 105\n"
                                    "slave 1 input 0..199 = 5\n"
                                    "slave 1 coil 0..199 = 1\n");

// Slave 2 has to answer as well, for the row in which a change of slave ends a group.
const QStringList kSlaves{"--slave", "1", "--slave", "2"};

} // namespace

// Qt Test runs a slot once for each row of the _data slot of the same name. Each test builds its
// own simulator and station, so remembered fall-backs, counters and history do not carry over from
// one row to the next.
class StationCoalesceTest : public QObject {
    Q_OBJECT
private slots:
    void requestsOfAPass_data();
    void requestsOfAPass();
    void nodesAsIfReadAlone();
    void fallBack_data();
    void fallBack();
    void statisticsCountRequestsOnce();
    void badKeys_data();
    void badKeys();
    void turnaroundReachesTheLine_data();
    void turnaroundReachesTheLine();
};

void StationCoalesceTest::requestsOfAPass_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QString>("nodes");
    QTest::addColumn<QStringList>("requests");

    const QByteArray on = "coalesce=1\n";
    // The form is empty, so this row fixes the default: neighbouring registers are not joined
    // unless the config asks for it.
    QTest::newRow("keys unset: one request a node")
        << QByteArray() << "3:10 3:11 3:12"
        << QStringList{"fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok", "fn=03 addr=12 count=1 ok"};
    QTest::newRow("consecutive registers in one request")
        << on << "3:10 3:11 3:12 3:13 3:14" << QStringList{"fn=03 addr=10 count=5 ok"};
    // Between 10 and 19 lie the 8 registers 11 to 18, so both go into one request of 10. Between
    // 19 and 29 lie 9, from 20 to 28, so 29 starts a new request.
    QTest::newRow("a gap of 8 joins, of 9 not")
        << on << "3:10 3:19 3:29" << QStringList{"fn=03 addr=10 count=10 ok", "fn=03 addr=29 count=1 ok"};
    // With a gap of 0 only direct neighbours join: 10 and 11 do, while the single register 12 in
    // between is enough to part 13 from them.
    QTest::newRow("coalesce_gap 0") << on + "coalesce_gap=0\n"
                                    << "3:10 3:11 3:13"
                                    << QStringList{"fn=03 addr=10 count=2 ok", "fn=03 addr=13 count=1 ok"};
    // The addresses 10 to 14 run on without a gap, so nothing but the change of slave at 12 and of
    // function at 13 can have ended the groups.
    QTest::newRow("another slave or function ends the group")
        << on << "3:10 3:11 2/3:12 4:13 4:14"
        << QStringList{"fn=03 addr=10 count=2 ok", "fn=03 addr=12 count=1 ok", "fn=04 addr=13 count=2 ok"};
    // The gap is set to its maximum so that it cannot be what ends the group. Registers 0 to 100
    // make 101; taking in 125 would make 126, one more than a request may ask for.
    QTest::newRow("at most 125 registers")
        << on + "coalesce_gap=125\n" << "3:0 3:100 3:125"
        << QStringList{"fn=03 addr=0 count=101 ok", "fn=03 addr=125 count=1 ok"};
    QTest::newRow("max_registers") << on + "max_registers=4\n"
                                   << "3:10 3:11 3:12 3:13 3:14"
                                   << QStringList{"fn=03 addr=10 count=4 ok", "fn=03 addr=14 count=1 ok"};
    // The u32 at 13 needs 13 and 14. Registers 10 to 14 would be 5 against a limit of 4, so the
    // group stops at 12 with 3 registers instead of fetching half the value.
    QTest::newRow("a wide value at the group's edge is not split")
        << on + "max_registers=4\n" << "3:10 3:11 3:12 3:13:u32"
        << QStringList{"fn=03 addr=10 count=3 ok", "fn=03 addr=13 count=2 ok"};
    // The width of a value counts when neighbours are looked for: f32 covers 10 and 11, the plain
    // node 12, and u32 13 and 14, which makes 5 registers without a gap.
    QTest::newRow("a wide value inside the group") << on << "3:10:f32 3:12 3:13:u32"
                                                  << QStringList{"fn=03 addr=10 count=5 ok"};
    // Nodes read alone also end the group around them: 10, 12 and 14 would be close enough to
    // join, but the coil and the remote node stand between them in the list. The remote node sends
    // two requests, its own register 13 and then register 0 for its rule.
    QTest::newRow("a coil and a remote rule are read alone")
        << on << "3:10 1:6 3:12 r3:13 3:14"
        << QStringList{"fn=03 addr=10 count=1 ok", "fn=01 addr=6 count=1 ok", "fn=03 addr=12 count=1 ok",
                       "fn=03 addr=13 count=1 ok", "fn=03 addr=0 count=1 ok", "fn=03 addr=14 count=1 ok"};
    // Register 11 is fetched as part of the gap, so the count is 3, but its node is not handed on;
    // the expected list in the test leaves it out.
    QTest::newRow("a node that takes no part is passed over")
        << on << "3:10 x3:11 3:12" << QStringList{"fn=03 addr=10 count=3 ok"};
}

void StationCoalesceTest::requestsOfAPass()
{
    QFETCH(QByteArray, form);
    QFETCH(QString, nodes);
    QFETCH(QStringList, requests);

    SlaveSim sim(kMap, kSlaves);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoalesceStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), form, Nodes(nodes))));
    // Guards the rows themselves: a key the station complained about would be replaced by its
    // default and the row would test something else.
    QVERIFY(core.Maroon().isEmpty());
    QVERIFY(core.Pass());
    const QStringList seen = Requests(sim);
    QVERIFY2(seen == requests, qPrintable(seen.join(" | ")));
    // Every node that takes part is handed on once, in the list's order.
    QList<int> expected;
    // Nodes are counted from 1 up to and including NodeCount(), and the same number indexes
    // Nodes().
    for (int k = 1; k <= core.station.NodeCount(); ++k) {
        if (core.station.Nodes()[size_t(k)].run_read_flag == 1)
            expected << k;
    }
    QCOMPARE(core.Handed(), expected);
    for (const NodeOutcome& outcome : core.outcomes)
        QVERIFY2(!outcome.reading.readFailed, qPrintable(outcome.section));
    // A second pass asks the same.
    QVERIFY(core.Pass());
    QCOMPARE(Requests(sim), requests);
}

void StationCoalesceTest::nodesAsIfReadAlone()
{
    // Typed, scaled and judged nodes on consecutive registers.
    const QString map = QStringLiteral("slave 1 holding 10 = 0xFF33 0x075B 0xCD15 0x2000 0x47F1 250 600\n");
    // The widths 1, 2, 2, 1 and 1 fill registers 10 to 16, hence one request of 7. 0xFF33 is -205
    // as s16, scaled to -20.5 and under the limit of -20; 0x075BCD15 is 123456789; word order CDAB
    // turns 0x2000 0x47F1 into 0x47F12000, which is 123456.0. Then 250 lies within 100 to 500 and
    // 600 above it.
    const QByteArray nodes = "[node_info1]\nrun_read_flag=1\nnode_name=Temp\nnode=1\naddres=10\ncommand=3\n"
                             "data_type=s16\nscale=0.1\nunit=C\nalarm_mode=0\ndata_mode=0\nlower_limit=-20\n"
                             "upper_limit=85.5\n"
                             "[node_info2]\nrun_read_flag=1\nnode_name=Energy\nnode=1\naddres=11\ncommand=3\n"
                             "data_type=u32\nunit=kWh\nalarm_mode=2\n"
                             "[node_info3]\nrun_read_flag=1\nnode_name=Flow\nnode=1\naddres=13\ncommand=3\n"
                             "data_type=f32\nword_order=CDAB\nalarm_mode=2\n"
                             "[node_info4]\nrun_read_flag=1\nnode_name=Plain\nnode=1\naddres=15\ncommand=3\n"
                             "alarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n"
                             "[node_info5]\nrun_read_flag=1\nnode_name=High\nnode=1\naddres=16\ncommand=3\n"
                             "alarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n";
    // What one run leaves behind, copied out because its station and working folder are gone when
    // the lambda returns.
    struct Seen {
        QStringList log;
        std::vector<HistoryRead> reads;
        QStringList requests;
    };
    // A QVERIFY that fails in here leaves the lambda, not the test. The requests are stored last,
    // so the size checks after the two runs stop the test before it indexes results that were not
    // filled.
    const auto run = [&](const QByteArray& form, Seen& seen) {
        SlaveSim sim(map);
        QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
        CoalesceStation core;
        QVERIFY(core.Start(Config(sim.DevicePath(), form, nodes)));
        // Drops the lines logged while starting, so the comparison covers the pass alone.
        core.lines.clear();
        QVERIFY(core.Pass());
        for (const LoggedLine& line : core.lines)
            seen.log << line.text + QLatin1Char(' ') + line.colour.name();
        // Must come before the queries, so that the pass's records have reached the store they
        // read from.
        QVERIFY(core.station.History().Sync());
        // Records are collected node by node in list order, which lets the two runs be compared
        // index by index.
        for (int k = 1; k <= 5; ++k) {
            const NodeRecord& record = core.station.Nodes()[size_t(k)];
            QVERIFY(core.station.History().Reads(
                {QStringLiteral("node_info%1").arg(k), record.node, record.address}, 0,
                std::numeric_limits<qint64>::max(), [&](const HistoryRead& read) { seen.reads.push_back(read); }));
        }
        seen.requests = Requests(sim);
    };
    Seen alone, coalesced;
    run({}, alone);
    run("coalesce=1\n", coalesced);
    // Makes sure that the two runs really differ in how they asked; otherwise equal results would
    // prove nothing.
    QCOMPARE(alone.requests.size(), 5);
    QCOMPARE(coalesced.requests, QStringList{"fn=03 addr=10 count=7 ok"});
    QCOMPARE(coalesced.log, alone.log);
    // Two lines for each of the five nodes. The count also rules out two logs that are equal
    // because both are empty.
    QCOMPARE(coalesced.log.size(), 10);
    QCOMPARE(coalesced.reads.size(), alone.reads.size());
    QCOMPARE(coalesced.reads.size(), size_t(5));
    for (size_t k = 0; k < alone.reads.size(); ++k) {
        const HistoryRead& a = alone.reads[k];
        const HistoryRead& c = coalesced.reads[k];
        QCOMPARE(c.time, a.time);
        QCOMPARE(c.section, a.section);
        QCOMPARE(c.nodeName, a.nodeName);
        QCOMPARE(c.value, a.value);
        QCOMPARE(c.verdict, a.verdict);
        QCOMPARE(c.reason, a.reason);
        QCOMPARE(c.raw, a.raw);
    }
    // Equal runs could still be wrong in the same way, so the typed values are checked against
    // known numbers as well.
    QCOMPARE(*coalesced.reads[0].value, -20.5);
    QCOMPARE(*coalesced.reads[1].value, 123456789.0);
    QCOMPARE(*coalesced.reads[2].value, 123456.0);
}

void StationCoalesceTest::fallBack_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("first");   // the requests of the first pass
    QTest::addColumn<QStringList>("reasons"); // each node's failure in it
    QTest::addColumn<QString>("line");        // the maroon line

    // Registers 0 to 14 exist: the group 10..16 runs into the hole after them.
    QTest::newRow("exception 2: each node at once alone")
        << QStringLiteral("slave 1 holding size 15\nslave 1 holding 10 = 1 2 3\n") << QString()
        << QStringList{"fn=03 addr=10 count=7 exception 2", "fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok",
                       "fn=03 addr=12 count=1 ok", "fn=03 addr=16 count=1 exception 2"}
        << QStringList{"", "", "", "exception 2 (illegal data address)"}
        << QStringLiteral("Slave 1 function 3 registers 10 to 16 in one request: exception 2 (illegal data "
                          "address); its 4 nodes are read one request each until the node list changes");
    // The unwanted registers 13 to 15 are a gap of 3, so the request spans 7. Unlike after
    // exception 2, nothing more is sent in this pass: the four nodes fail with the group, and
    // single requests begin with the next pass.
    QTest::newRow("a short reply: a wrong reply for every node")
        << QStringLiteral("slave 1 holding 10 = 1 2 3\n") << QStringLiteral("fewer")
        << QStringList{"fn=03 addr=10 count=7 ok fewer"}
        << QStringList{"wrong reply", "wrong reply", "wrong reply", "wrong reply"}
        << QStringLiteral("Slave 1 function 3 registers 10 to 16 in one request: wrong reply; its 4 nodes "
                          "are read one request each until the node list changes");
}

void StationCoalesceTest::fallBack()
{
    QFETCH(QString, map);
    QFETCH(QString, fault);
    QFETCH(QStringList, first);
    QFETCH(QStringList, reasons);
    QFETCH(QString, line);

    SlaveSim sim(map, fault.isEmpty() ? QStringList() : QStringList{"--fault", fault});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoalesceStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), "coalesce=1\n", Nodes("3:10 3:11 3:12 3:16"))));
    QVERIFY(core.Pass());
    QCOMPARE(Requests(sim), first);
    QStringList seen;
    // A node that was read has an empty reason, so the list shows both which nodes failed and why.
    for (const NodeOutcome& outcome : core.outcomes)
        seen << outcome.FailureReason();
    QCOMPARE(seen, reasons);
    QVERIFY2(core.Maroon().contains(line), qPrintable(core.Maroon().join('\n')));
    // The line is logged once for the group, not once for each of its four nodes.
    QCOMPARE(core.Maroon().count(line), 1);
    // All four are marked, including those whose single read succeeded within the same pass.
    for (int k = 1; k <= 4; ++k)
        QVERIFY(core.station.ReadsAlone(k));

    // Remembered: the next pass asks one node a request, and says nothing more.
    QVERIFY(sim.SetFault(QStringLiteral("none")));
    // Cleared so that the check below looks at the second pass only; the first pass's line would
    // otherwise still be found.
    core.lines.clear();
    QVERIFY(core.Pass());
    // Lifting the fault mends the short reply, but the hole in the other row is part of the map,
    // so register 16 goes on failing there.
    const QString last = fault.isEmpty() ? QStringLiteral("fn=03 addr=16 count=1 exception 2")
                                         : QStringLiteral("fn=03 addr=16 count=1 ok");
    QCOMPARE(Requests(sim), QStringList({"fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok",
                                         "fn=03 addr=12 count=1 ok", last}));
    QVERIFY(!core.Maroon().contains(line));

    // Forgotten when the node list is loaded again: the group is tried anew.
    core.station.StopRun();
    // The file has not changed; loading it again is enough to make the station forget.
    core.station.LoadConfig(core.station.ConfigPath());
    QVERIFY(!core.station.ReadsAlone(1));
    QVERIFY(core.Pass());
    // Just the first request is compared, since it shows whether the group was tried. value(0)
    // gives an empty text if nothing was asked, so that case fails the comparison too.
    QCOMPARE(Requests(sim).value(0), fault.isEmpty() ? QStringLiteral("fn=03 addr=10 count=7 exception 2")
                                                     : QStringLiteral("fn=03 addr=10 count=7 ok"));
}

void StationCoalesceTest::statisticsCountRequestsOnce()
{
    SlaveSim sim(kMap, kSlaves);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoalesceStation core;
    // Registers 10 to 14 form one group and the coil is read alone, so a pass makes two requests
    // for six nodes.
    QVERIFY(core.Start(Config(sim.DevicePath(), "coalesce=1\n", Nodes("3:10 3:11 3:12 3:13 3:14 1:6"))));
    const LinkStatistics& statistics = core.station.Statistics();
    QVERIFY(statistics.LineShown());
    QVERIFY(core.Pass());
    QVERIFY(core.Pass());
    // Two passes: two requests for the group and two for the coil on the line; each
    // node's row counts its two visits.
    QCOMPARE(statistics.Line().requests, 4u);
    QCOMPARE(statistics.Line().good, 4u);
    QCOMPARE(statistics.Line().timed, 4u);
    // The six rows add up to 12 visits while the line counted 4 requests, so the line's numbers
    // cannot be had by summing the rows.
    for (int k = 1; k <= 6; ++k) {
        const LinkCounters& node = statistics.Node(QStringLiteral("node_info%1").arg(k));
        QCOMPARE(node.requests, 2u);
        QCOMPARE(node.good, 2u);
    }
    // The group's one response time is each of its nodes' too.
    QCOMPARE(statistics.Node(QStringLiteral("node_info1")).lastUs, statistics.Node(QStringLiteral("node_info5")).lastUs);
    // Reads made by the run do not count as manual access.
    QCOMPARE(statistics.Manual().requests, 0u);

    // A failure counts once on the line and once in each node's row.
    core.station.StopRun();
    // The pass adds one unanswered request for the group and one for the coil, so the line goes
    // from 4 to 6. Single reads after the silent group would have made it more.
    QVERIFY(sim.SetFault(QStringLiteral("noreply")));
    QVERIFY(core.Pass());
    QCOMPARE(statistics.Line().requests, 6u);
    QCOMPARE(statistics.Line().noAnswer, 2u);
    QCOMPARE(statistics.Line().lastFailure, QStringLiteral("no answer"));
    QCOMPARE(statistics.Node(QStringLiteral("node_info3")).noAnswer, 1u);

    // Manual access is on the line too.
    core.station.StopRun();
    QVERIFY(sim.SetFault(QStringLiteral("none")));
    bool listed = false;
    // The answer comes later through the callback, so the test has to wait. The callback refers to
    // the local flag, which lives until the test ends.
    core.station.BlockRead("1", "10", "5", "3", [&](const QStringList&) { listed = true; });
    QVERIFY(QTest::qWaitFor([&] { return listed; }, 10000));
    QCOMPARE(statistics.Manual().requests, 1u);
    QCOMPARE(statistics.Line().requests, 7u);

    // Without the key the window shows no line row.
    QVERIFY(core.Write(Config(sim.DevicePath(), {}, Nodes("3:10"))));
    // The reference taken before this load is used after it, so the test relies on Statistics()
    // staying the same object when the config is loaded again.
    core.station.LoadConfig(core.station.ConfigPath());
    QVERIFY(!statistics.LineShown());
}

void StationCoalesceTest::badKeys_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QStringList>("maroon");
    QTest::addColumn<QStringList>("requests");

    // Registers 10 and 11 still share a request, which shows that a bad gap or limit falls back to
    // its default and does not switch coalescing off.
    const QStringList one{"fn=03 addr=10 count=2 ok"};
    QTest::newRow("coalesce_gap not a number")
        << QByteArray("coalesce=1\ncoalesce_gap=abc\n")
        << QStringList{"coalesce_gap 'abc' is not 0 to 125; 8 is used"} << one;
    // 126 is the first value past the upper end, so this row pins the limit itself.
    QTest::newRow("coalesce_gap too large") << QByteArray("coalesce=1\ncoalesce_gap=126\n")
                                            << QStringList{"coalesce_gap '126' is not 0 to 125; 8 is used"} << one;
    QTest::newRow("max_registers 0") << QByteArray("coalesce=1\nmax_registers=0\n")
                                     << QStringList{"max_registers '0' is not 1 to 125; 125 is used"} << one;
    QTest::newRow("max_registers 126") << QByteArray("coalesce=1\nmax_registers=126\n")
                                       << QStringList{"max_registers '126' is not 1 to 125; 125 is used"} << one;
    // The lists are compared in order, so the line for the gap has to come before the one for the
    // limit.
    QTest::newRow("both wrong, one line each")
        << QByteArray("coalesce=1\ncoalesce_gap=-1\nmax_registers=x\n")
        << QStringList{"coalesce_gap '-1' is not 0 to 125; 8 is used", "max_registers 'x' is not 1 to 125; 125 is used"}
        << one;
    // Any value but 1 is meant to count as off without a complaint, so no maroon line is expected
    // and the nodes are read one by one.
    QTest::newRow("coalesce other than 1 is off")
        << QByteArray("coalesce=yes\n") << QStringList{}
        << QStringList{"fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok"};
    // The turnaround keys are tried without coalesce, so the two nodes take two requests; the bad
    // value must not keep them from being read.
    QTest::newRow("turnaround_ms negative")
        << QByteArray("turnaround_ms=-1\n") << QStringList{"turnaround_ms '-1' is not 0 to 1000; 8 is used"}
        << QStringList{"fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok"};
    QTest::newRow("turnaround_ms too long")
        << QByteArray("turnaround_ms=1001\n") << QStringList{"turnaround_ms '1001' is not 0 to 1000; 8 is used"}
        << QStringList{"fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok"};
    QTest::newRow("turnaround_ms not a number")
        << QByteArray("turnaround_ms=fast\n") << QStringList{"turnaround_ms 'fast' is not 0 to 1000; 8 is used"}
        << QStringList{"fn=03 addr=10 count=1 ok", "fn=03 addr=11 count=1 ok"};
}

void StationCoalesceTest::badKeys()
{
    QFETCH(QByteArray, form);
    QFETCH(QStringList, maroon);
    QFETCH(QStringList, requests);

    SlaveSim sim(kMap, kSlaves);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoalesceStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), form, Nodes("3:10 3:11"))));
    // Compared before the first pass, so these are the lines of loading and opening. The whole
    // list has to match, so an extra complaint fails the row too.
    QCOMPARE(core.Maroon(), maroon);
    QVERIFY(core.Pass());
    QCOMPARE(Requests(sim), requests);
}

void StationCoalesceTest::turnaroundReachesTheLine_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("pause");

    QTest::newRow("unset") << QByteArray() << 8;
    QTest::newRow("0") << QByteArray("turnaround_ms=0\n") << 0;
    QTest::newRow("2") << QByteArray("turnaround_ms=2\n") << 2;
    // The upper end itself is accepted, while 1001 in badKeys_data() is refused.
    QTest::newRow("1000") << QByteArray("turnaround_ms=1000\n") << 1000;
    // A fraction is refused, not cut down: 2.5 gives the default of 8 and not 2.
    QTest::newRow("bad: the default") << QByteArray("turnaround_ms=2.5\n") << 8;
}

void StationCoalesceTest::turnaroundReachesTheLine()
{
    QFETCH(QByteArray, form);
    QFETCH(int, pause);

    SlaveSim sim(kMap, kSlaves);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    CoalesceStation core;
    QVERIFY(core.Start(Config(sim.DevicePath(), form, Nodes("3:10"))));
    // Two values that no row expects tell the failures apart: -1 means that the result callback
    // did not run, -2 that the line is not an RtuLine.
    int seen = -1;
    // The first function is run on the line and its return value is passed to the second, so the
    // test sees the setting the open line holds and not just what was parsed.
    core.station.Line().Run(
        [](ModbusLine& line) {
            const auto* serial = dynamic_cast<const RtuLine*>(&line);
            return serial ? serial->Settings().turnaroundMs : -2;
        },
        [&seen](int ms) { seen = ms; });
    // Needed before the comparison, as the callback fills seen while the event loop runs.
    QVERIFY(core.WaitForIdle());
    QCOMPARE(seen, pause);
}

// Runs the tests under a QCoreApplication, so no display is needed but there is an event loop for
// the waits. The moc file is included below because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(StationCoalesceTest)
#include "StationCoalesce_test.moc"
