// The run without a window or a line: which node each tick visits, the node and batch
// pauses and their gates, a tick missed during a visit, a Stop during a visit, the run
// time, and a change of mode holding the ticks.
#include "polling/RunScheduler.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A scheduler over nodes whose flags say which take part; each visit waits in `open`
// until the test ends it.
struct Run {
    QString flags;
    QStringList visits;
    std::vector<std::function<void()>> open;
    int commits = 0;
    bool held = false;
    RunScheduler scheduler;

    explicit Run(const QString& takesPart)
        : flags(takesPart), scheduler({[this] { return int(flags.size()); },
                                       [this](int node) { return flags.at(node - 1) == QLatin1Char('1'); },
                                       [this](int node, std::function<void()> done) {
                                           visits.append(QString::number(node));
                                           open.push_back(std::move(done));
                                       },
                                       [this] { return held; }, [this] { ++commits; }})
    {
    }
    // Ends the visit in flight.
    void EndVisit()
    {
        QVERIFY(!open.empty());
        auto done = std::move(open.front());
        open.erase(open.begin());
        done();
    }
    // `ticks` ticks, each visit ended at once.
    void Ticks(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            scheduler.OnTick();
            while (!open.empty())
                EndVisit();
        }
    }
};

} // namespace

class RunSchedulerTest : public QObject {
    Q_OBJECT
private slots:
    void visitOrder_data();
    void visitOrder();
    void pausesCloseTheirGates();
    void tickMissedDuringAVisit();
    void stopDuringAVisit();
    void runTimeEndsTheRun();
    void heldWhileTheModeChanges();
    void tickOfZero();
    void aVisitServingSeveralNodes();
    void runFields_data();
    void runFields();
};

void RunSchedulerTest::visitOrder_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("visits");
    // With both pauses 0, each tick moves one node on; a node that takes no part costs a
    // tick without a visit.
    QTest::newRow("all") << "111" << 7 << "1 2 3 1 2 3 1";
    QTest::newRow("middle off") << "101" << 6 << "1 3 1 3";
    QTest::newRow("none") << "000" << 5 << "";
    QTest::newRow("no nodes") << "" << 3 << "";
}

void RunSchedulerTest::visitOrder()
{
    QFETCH(QString, flags);
    QFETCH(int, ticks);
    QFETCH(QString, visits);
    Run run(flags);
    run.scheduler.Start({0, 0, 0});
    QVERIFY(run.scheduler.Tick().isActive());
    QCOMPARE(run.scheduler.Tick().interval(), 300);
    run.Ticks(ticks);
    QCOMPARE(run.visits.join(' '), visits);
    QVERIFY(run.commits >= ticks);
}

void RunSchedulerTest::aVisitServingSeveralNodes()
{
    // Nodes 1 to 3 are one coalesced read: the run goes on with node 4, after one node
    // pause; the last group of the list ends the pass.
    const QString flags = QStringLiteral("11110");
    QStringList visits, asked;
    RunScheduler scheduler({[&] { return int(flags.size()); },
                            [&](int node) { return flags.at(node - 1) == QLatin1Char('1'); },
                            [&](int node, std::function<void()> done) {
                                visits.append(QString::number(node));
                                done();
                            },
                            {}, {},
                            [&](int node) {
                                asked.append(QString::number(node));
                                return node == 1 ? 3 : node == 4 ? 9 : node;
                            }});
    scheduler.Start({2000, 0, 0});
    scheduler.OnTick();
    QCOMPARE(visits.join(' '), QStringLiteral("1"));
    QVERIFY(scheduler.NodePause().isActive());
    scheduler.OnTick();
    QCOMPARE(visits.join(' '), QStringLiteral("1"));
    scheduler.OnNodePause();
    scheduler.OnTick();
    // An end past the list is the list's end.
    QCOMPARE(visits.join(' '), QStringLiteral("1 4"));
    QCOMPARE(scheduler.CurrentNode(), 1);
    scheduler.OnNodePause();
    scheduler.OnTick();
    QCOMPARE(visits.join(' '), QStringLiteral("1 4 1"));
    QCOMPARE(asked.join(' '), QStringLiteral("1 4 1"));
}

void RunSchedulerTest::pausesCloseTheirGates()
{
    Run run(QStringLiteral("11"));
    run.scheduler.Start({2000, 5000, 0});
    run.Ticks(1);
    // The node pause runs from the end of the read; ticks meanwhile visit nothing.
    QVERIFY(run.scheduler.NodePause().isActive());
    QCOMPARE(run.scheduler.NodePause().Interval(), 2000u);
    run.Ticks(3);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1"));
    run.scheduler.OnNodePause();
    run.Ticks(1);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 2"));
    // After the last node: the batch pause, then the first node again.
    QVERIFY(run.scheduler.BatchPause().isActive());
    QCOMPARE(run.scheduler.BatchPause().Interval(), 5000u);
    run.scheduler.OnNodePause();
    run.Ticks(3);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 2"));
    run.scheduler.OnBatchPause();
    run.Ticks(1);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 2 1"));
    QVERIFY(!run.scheduler.BatchPause().isActive());
}

void RunSchedulerTest::tickMissedDuringAVisit()
{
    Run run(QStringLiteral("111"));
    run.scheduler.Start({0, 0, 0});
    run.scheduler.OnTick();
    QVERIFY(run.scheduler.Visiting());
    // Ticks during the visit do nothing but are given once when it ends.
    run.scheduler.OnTick();
    run.scheduler.OnTick();
    QCOMPARE(run.visits.join(' '), QStringLiteral("1"));
    run.EndVisit();
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 2"));
    run.EndVisit();
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 2"));
}

void RunSchedulerTest::stopDuringAVisit()
{
    Run run(QStringLiteral("111"));
    QSignalSpy ended(&run.scheduler, &RunScheduler::Ended);
    run.scheduler.Start({0, 0, 0});
    run.scheduler.OnTick();
    run.scheduler.OnTick();
    run.scheduler.Stop();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!run.scheduler.Tick().isActive());
    // The visit ends after the Stop: it is committed, the run does not go on.
    const int commits = run.commits;
    run.EndVisit();
    QCOMPARE(run.commits, commits + 1);
    QCOMPARE(run.scheduler.CurrentNode(), 1);
    // A new run starts from the first node; the old visit cannot move it.
    run.scheduler.Start({0, 0, 0});
    run.Ticks(2);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 1 2"));
    run.scheduler.Stop();
    run.scheduler.Stop();
    QCOMPARE(ended.count(), 2);
}

void RunSchedulerTest::runTimeEndsTheRun()
{
    Run run(QStringLiteral("1"));
    QSignalSpy ended(&run.scheduler, &RunScheduler::Ended);
    run.scheduler.Start({0, 0, 0});
    QVERIFY(!run.scheduler.RunTime().isActive());
    run.scheduler.Stop();
    run.scheduler.Start({0, 0, 3600000});
    QVERIFY(run.scheduler.RunTime().isActive());
    QCOMPARE(run.scheduler.RunTime().Interval(), 3600000u);
    run.scheduler.OnRunTime();
    QVERIFY(!run.scheduler.Running());
    QVERIFY(!run.scheduler.RunTime().isActive());
    QCOMPARE(ended.count(), 2);
}

void RunSchedulerTest::heldWhileTheModeChanges()
{
    Run run(QStringLiteral("11"));
    run.scheduler.Start({0, 0, 0});
    run.held = true;
    run.Ticks(3);
    QVERIFY(run.visits.isEmpty());
    run.held = false;
    run.Ticks(1);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1"));
}

void RunSchedulerTest::tickOfZero()
{
    // The next visit as soon as the last has ended, and as soon as a pause has passed;
    // no tick while a visit or a pause holds the run.
    Run run(QStringLiteral("101"));
    run.scheduler.SetTickMs(0);
    run.scheduler.Start({0, 2000, 0});
    QVERIFY(run.scheduler.Tick().isActive());
    QTRY_COMPARE(run.visits.join(' '), QStringLiteral("1"));
    QVERIFY(!run.scheduler.Tick().isActive());
    run.EndVisit();
    // Node 2 takes no part: passed over without waiting for a tick.
    QTRY_COMPARE(run.visits.join(' '), QStringLiteral("1 3"));
    run.EndVisit();
    // The batch pause holds it; nothing ticks meanwhile.
    QTest::qWait(20);
    QVERIFY(!run.scheduler.Tick().isActive());
    QVERIFY(run.scheduler.BatchPause().isActive());
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 3"));
    run.scheduler.OnBatchPause();
    QTRY_COMPARE(run.visits.join(' '), QStringLiteral("1 3 1"));
    run.scheduler.Stop();
    run.EndVisit();
    QTest::qWait(20);
    QCOMPARE(run.visits.join(' '), QStringLiteral("1 3 1"));
    // Back to a periodic tick.
    run.scheduler.SetTickMs(300);
    QVERIFY(!run.scheduler.Tick().isSingleShot());
    QCOMPARE(run.scheduler.Tick().interval(), 300);
}

void RunSchedulerTest::runFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("message");
    QTest::newRow("seconds") << "3" << MsPerSecond << qint64(3000) << "";
    QTest::newRow("zero") << "0" << MsPerHour << qint64(0) << "";
    QTest::newRow("largest hours") << "1193" << MsPerHour << qint64(1193 * MsPerHour) << "";
    QTest::newRow("empty") << "" << MsPerSecond << qint64(-1) << "F cannot be empty";
    QTest::newRow("negative") << "-1" << MsPerSecond << qint64(-1) << "F error Please input 0 ~ 4294967";
    QTest::newRow("too many hours") << "1194" << MsPerHour << qint64(-1) << "F error Please input 0 ~ 1193";
}

void RunSchedulerTest::runFields()
{
    QFETCH(QString, text);
    QFETCH(qint64, unit);
    QFETCH(qint64, ms);
    QFETCH(QString, message);
    QString told;
    const std::optional<quint32> got = CheckRunField({text, unit, QStringLiteral("F")}, told);
    QCOMPARE(got ? qint64(*got) : qint64(-1), ms);
    QCOMPARE(told, message);
}

QTEST_GUILESS_MAIN(RunSchedulerTest)
#include "RunScheduler_test.moc"
