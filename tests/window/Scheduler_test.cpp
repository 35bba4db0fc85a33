// The run: Start and Stop, the ticks of the four timers driven by hand, the pauses and
// their timers, the refused Starts, and one short real run against the simulator.
#include "polling/LogColours.h"
#include "polling/RunTimer.h"
#include "tests/support/LocalRead.h"
#include "window/LogView.h"
#include "window/NodeListBox.h"

#include <QTest>

namespace {

// Nodes 1 to 3 read registers 1 to 3 of slave 1; the flags say which take part.
QByteArray ThreeNodes(const QByteArray& flags = "111")
{
    // Node k reads register k, so the address in a request tells which node was visited. The k-th
    // character of the flags becomes its run_read_flag: with "010", node 1 gets 0, node 2 gets 1
    // and node 3 gets 0.
    QByteArray nodes;
    for (int k = 1; k <= 3; ++k) {
        nodes += "[node_info" + QByteArray::number(k) + "]\nrun_read_flag=" + flags.mid(k - 1, 1) + "\nnode_name=N"
            + QByteArray::number(k) + "\nnode=1\naddres=" + QByteArray::number(k) + "\ncommand=3\nalarm_mode=2\n";
    }
    return nodes;
}

// Three different values, so a logged value names its node too: node 1 shows 11, node 2 shows 22,
// node 3 shows 33.
const QString Map = QStringLiteral("slave 1 holding 1 = 11 22 33\n");

// The registers read since the last call, as "1 2".
QString Reads(SlaveSim& sim)
{
    // Takes the text between "addr=" and the next space from each line of the simulator's log;
    // lines without it are skipped. Two requests for register 2 give "2 2", and no request gives
    // an empty string.
    QStringList reads;
    for (const QString& line : sim.Log()) {
        const qsizetype at = line.indexOf(QLatin1String("addr="));
        if (at >= 0)
            reads.append(line.mid(at + 5).section(QLatin1Char(' '), 0, 0));
    }
    // Clearing here is what makes each call report just the reads since the one before. Several
    // tests call this once and drop the result, to forget requests made before the part they
    // check.
    sim.ClearLog();
    return reads.join(QLatin1Char(' '));
}

// Both pauses are in seconds and the run time is in hours. The text goes in through setText, not
// the keyboard, so it can hold what the key filters would refuse, such as "-1" or "1x".
void SetRun(MainWindow& f, const QString& pause, const QString& batch, const QString& hours)
{
    f.runPanel->nodePauseEdit->setText(pause);
    f.runPanel->batchPauseEdit->setText(batch);
    f.runPanel->runHoursEdit->setText(hours);
}

// "Start=0 Stop=1 read=0 write=0 port=0 fields=0": which run controls are enabled.
QString Controls(const MainWindow& f)
{
    // One string for all the controls, so a single comparison covers them and a failure prints the
    // whole state. The last value is 1 only if all three edits are enabled.
    return QStringLiteral("Start=%1 Stop=%2 read=%3 write=%4 port=%5 fields=%6")
        .arg(int(f.runPanel->startButton->isEnabled()))
        .arg(int(f.runPanel->stopButton->isEnabled()))
        .arg(int(f.manualPanel->blockReadButton->isEnabled()))
        .arg(int(f.manualPanel->writeButton->isEnabled()))
        .arg(int(f.portPanel->openPortButton->isEnabled()))
        .arg(int(f.runPanel->nodePauseEdit->isEnabled() && f.runPanel->batchPauseEdit->isEnabled()
                 && f.runPanel->runHoursEdit->isEnabled()));
}

const QString Idle = QStringLiteral("Start=1 Stop=0 read=1 write=1 port=1 fields=1");
const QString Busy = QStringLiteral("Start=0 Stop=1 read=0 write=0 port=0 fields=0");

// Shared by the tests that end a run, whatever ended it: Stop, the run time or a change of mode. A
// failed check in here returns from this helper alone; the calling test is marked as failed but
// goes on.
void ExpectIdle(MainWindow& f)
{
    QVERIFY(!f.station.Running());
    QCOMPARE(Controls(f), Idle);
    QVERIFY(!f.station.Run().Tick().isActive());
    QVERIFY(!f.station.Run().NodePause().isActive());
    QVERIFY(!f.station.Run().RunTime().isActive());
}

} // namespace

// Qt Test runs the private slots in this order, and one with a matching _data slot once for each
// of its rows. Most tests call Tick and the On... handlers themselves, so a pause of seconds or
// hours costs no waiting. Only realRun waits for the run's own tick timer to produce the log, and
// longIntervalsAreCountedWhole uses a timer without a window.
class SchedulerTest : public QObject {
    Q_OBJECT
private slots:
    void startAndStop();
    void visitOrderWithDisabledNodes();
    void nodePause();
    void batchPause();
    void stopDuringAPauseThenStart();
    void totalRunTime_data();
    void totalRunTime();
    void refusedStarts_data();
    void refusedStarts();
    void keyFilters();
    void nodeListChangesDuringARun();
    void noNodes();
    void modeChangeEndsTheRun();
    void deviceVanishes();
    void realRun();
    void longIntervalsAreCountedWhole();
};

void SchedulerTest::startAndStop()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    QCOMPARE(Controls(f), QStringLiteral("Start=1 Stop=0 read=1 write=1 port=1 fields=1"));
    f.runPanel->startButton->click();
    QVERIFY(f.station.Running());
    QCOMPARE(Controls(f), Busy);
    QVERIFY(f.station.Run().Tick().isActive());
    // 300 ms between ticks, and a tick visits at most one node.
    QCOMPARE(f.station.Run().Tick().interval(), 300);
    QCOMPARE(f.station.Run().CurrentNode(), 1);
    // Both gates have to be open at the start, or the first tick would be skipped as if it fell in
    // a pause.
    QVERIFY(f.station.Run().NodeGate() && f.station.Run().BatchGate());
    // Start while running and Stop while idle change nothing.
    QVERIFY(Tick(f));
    QCOMPARE(f.station.Run().CurrentNode(), 2);
    // Called directly because the Start button is disabled during a run, and click() on a disabled
    // button does nothing. The same holds for StopClicked below, once the run is over.
    f.runPanel->StartClicked();
    QCOMPARE(f.station.Run().CurrentNode(), 2);
    f.runPanel->stopButton->click();
    ExpectIdle(f);
    f.runPanel->StopClicked();
    ExpectIdle(f);
    QVERIFY(line.station.messages.isEmpty());
}

void SchedulerTest::visitOrderWithDisabledNodes()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes("010")));
    MainWindow& f = *line.form;
    SetRun(f, "0", "0", "0");
    f.runPanel->startButton->click();
    Reads(line.sim);
    QStringList visits;
    // Seven ticks make two full rounds of three nodes and the first node of a third, so the wrap
    // from node 3 to node 1 is seen twice.
    for (int tick = 0; tick < 7; ++tick) {
        // Noted before the tick, so this is the node the tick is about to visit.
        visits.append(QString::number(f.station.Run().CurrentNode()));
        QVERIFY(Tick(f));
    }
    // Every node costs a tick; only node 2 is read.
    QCOMPARE(visits.join(QLatin1Char(' ')), QStringLiteral("1 2 3 1 2 3 1"));
    QCOMPARE(Reads(line.sim), QStringLiteral("2 2"));
    // Two reads, each logging a stamp line and a message line; the five visits to disabled nodes
    // log nothing.
    QCOMPARE(f.outputPanel->log->LineCount(), 4);
    QVERIFY(!f.station.Run().NodePause().isActive());
    QVERIFY(!f.station.Run().BatchPause().isActive());
}

void SchedulerTest::nodePause()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes("101")));
    MainWindow& f = *line.form;
    SetRun(f, "2", "0", "0");
    f.runPanel->startButton->click();
    Reads(line.sim);
    QVERIFY(Tick(f));
    QCOMPARE(Reads(line.sim), QStringLiteral("1"));
    // A read closes the node gate at once, and the gate stays closed until OnNodePause opens it.
    // The current node has already moved on to 2, so the ticks in between must leave it there.
    QVERIFY(!f.station.Run().NodeGate());
    QVERIFY(f.station.Run().NodePause().isActive());
    QCOMPARE(f.station.Run().NodePause().Interval(), 2000u);
    // Ticks during the pause do nothing.
    QVERIFY(Tick(f));
    QVERIFY(Tick(f));
    QCOMPARE(f.station.Run().CurrentNode(), 2);
    QCOMPARE(Reads(line.sim), QString());
    // Stands for the end of the two seconds, without waiting for them.
    f.station.Run().OnNodePause();
    QVERIFY(f.station.Run().NodeGate());
    // Node 2 is not read: it costs one tick and no pause. nodePause is armed again, but
    // the gate stays open and the next tick turns it off.
    QVERIFY(Tick(f));
    QVERIFY(f.station.Run().NodeGate());
    QCOMPARE(f.station.Run().CurrentNode(), 3);
    QVERIFY(Tick(f));
    QCOMPARE(Reads(line.sim), QStringLiteral("3"));
    // A node pause is armed after the last node too, but the batch end opens the gate.
    QVERIFY(f.station.Run().NodeGate());
    QCOMPARE(f.station.Run().CurrentNode(), 1);
}

void SchedulerTest::batchPause()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes("001")));
    MainWindow& f = *line.form;
    SetRun(f, "0", "3", "0");
    f.runPanel->startButton->click();
    Reads(line.sim);
    // Nodes 1 and 2 are disabled but still take a tick each, so the batch ends with the third
    // tick, the one that reads node 3.
    for (int tick = 0; tick < 3; ++tick)
        QVERIFY(Tick(f));
    QCOMPARE(Reads(line.sim), QStringLiteral("3"));
    QVERIFY(!f.station.Run().BatchGate());
    QVERIFY(f.station.Run().BatchPause().isActive());
    QCOMPARE(f.station.Run().BatchPause().Interval(), 3000u);
    // The wrap to node 1 happens when the batch ends, not when its pause does. The tick below
    // falls in the pause and leaves the number alone.
    QCOMPARE(f.station.Run().CurrentNode(), 1);
    QVERIFY(Tick(f));
    QCOMPARE(f.station.Run().CurrentNode(), 1);
    f.station.Run().OnBatchPause();
    QVERIFY(f.station.Run().BatchGate());
    QVERIFY(Tick(f));
    // The first tick after the gate opens turns the pause timer off; otherwise it would go on
    // firing during the next batch.
    QVERIFY(!f.station.Run().BatchPause().isActive());
    QCOMPARE(f.station.Run().CurrentNode(), 2);
}

void SchedulerTest::stopDuringAPauseThenStart()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    SetRun(f, "5", "5", "0");
    f.runPanel->startButton->click();
    QVERIFY(Tick(f));
    // Opens the gate so that the second tick reads node 2 and closes it again. Stop then comes in
    // the middle of a pause with node 3 next, and neither may carry over into the next run.
    f.station.Run().OnNodePause();
    QVERIFY(Tick(f));
    QVERIFY(!f.station.Run().NodeGate());
    QCOMPARE(f.station.Run().CurrentNode(), 3);
    f.runPanel->stopButton->click();
    ExpectIdle(f);
    Reads(line.sim);
    // The next run begins at node 1 with no pause.
    f.runPanel->startButton->click();
    QCOMPARE(Controls(f), Busy);
    QVERIFY(Tick(f));
    // A gate left closed would give no read here, and a node number left over would give "3".
    QCOMPARE(Reads(line.sim), QStringLiteral("1"));
}

void SchedulerTest::totalRunTime_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<quint32>("interval");
    QTest::newRow("0: no limit") << "0" << false << 0u;
    // Two zeros mean the same as one: the number decides, not the text.
    QTest::newRow("00: no limit") << "00" << false << 0u;
    QTest::newRow("2 hours") << "2" << true << 7200000u;
    // 1193 x 3,600,000 ms = 4,294,800,000 ms. That is beyond a signed 32-bit int but below
    // 4,294,967,295, the largest quint32, which is why the interval column is unsigned. 1194 hours
    // would not fit.
    QTest::newRow("1193 hours") << "1193" << true << 4294800000u;
}

void SchedulerTest::totalRunTime()
{
    QFETCH(QString, hours);
    QFETCH(bool, armed);
    QFETCH(quint32, interval);
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    // The second round shows that a run can be started again after its time ran out, and that the
    // timer is armed afresh.
    for (int run = 0; run < 2; ++run) {
        SetRun(f, "1", "1", hours);
        f.runPanel->startButton->click();
        QCOMPARE(f.station.Run().RunTime().isActive(), armed);
        // Without a limit there is no run timer to end the run, so Stop ends it and the next round
        // can start.
        if (!armed) {
            f.runPanel->stopButton->click();
            continue;
        }
        QCOMPARE(f.station.Run().RunTime().Interval(), interval);
        // Its tick ends the run, also in a pause, as Stop does.
        QVERIFY(Tick(f));
        // The one-second pause after node 1 has closed the gate, so the run time ends in a pause,
        // the harder case.
        QVERIFY(!f.station.Run().NodeGate());
        f.station.Run().OnRunTime();
        ExpectIdle(f);
        // A late tick after the end changes nothing.
        f.station.Run().OnRunTime();
        ExpectIdle(f);
    }
}

// Each refused row holds a single wrong value among valid ones, so the message can come from that
// value alone. An empty message marks a Start that is accepted, and an empty focus means that the
// focus is not checked.
void SchedulerTest::refusedStarts_data()
{
    QTest::addColumn<QString>("pause");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("node pause empty") << ""
                                      << "1"
                                      << "24"
                                      << "Running interval of a single node cannot be empty"
                                      << "nodePauseEdit";
    QTest::newRow("batch pause empty") << "1"
                                       << ""
                                       << "24"
                                       << "Running interval of batch nodes cannot be empty"
                                       << "batchPauseEdit";
    QTest::newRow("run time empty") << "1"
                                    << "1"
                                    << ""
                                    << "Total run time cannot be empty"
                                    << "runHoursEdit";
    // Seconds become milliseconds in 32 unsigned bits: 4294967 s is 4,294,967,000 ms and fits,
    // while 4294968 s is 4,294,968,000 ms and exceeds 4,294,967,295.
    QTest::newRow("node pause too long") << "4294968"
                                         << "1"
                                         << "24"
                                         << "Running interval of a single node error Please input 0 ~ 4294967"
                                         << "nodePauseEdit";
    QTest::newRow("batch pause too long") << "1"
                                          << "9999999"
                                          << "24"
                                          << "Running interval of batch nodes error Please input 0 ~ 4294967"
                                          << "batchPauseEdit";
    QTest::newRow("run time too long") << "1"
                                       << "1"
                                       << "1194"
                                       << "Total run time error Please input 0 ~ 1193"
                                       << "runHoursEdit";
    // A valid integer below the range, so it gets the range message and not the one for text that
    // is no number.
    QTest::newRow("negative, pasted") << "-1"
                                      << "1"
                                      << "24"
                                      << "Running interval of a single node error Please input 0 ~ 4294967"
                                      << "nodePauseEdit";
    QTest::newRow("no number, pasted") << "1"
                                       << "1x"
                                       << "24"
                                       << "'1x' is not a valid integer value"
                                       << "";
    // This is 2 to the power 32, one more than 32 bits can hold. It is refused as no integer at
    // all, unlike 1194, which is read as a number and then found too long.
    QTest::newRow("beyond 32 bits") << "1"
                                    << "1"
                                    << "4294967296"
                                    << "'4294967296' is not a valid integer value"
                                    << "";
    // All three fields at their upper limits at once, the only row in which the run starts.
    QTest::newRow("the longest run") << "4294967"
                                     << "4294967"
                                     << "1193"
                                     << ""
                                     << "";
}

void SchedulerTest::refusedStarts()
{
    QFETCH(QString, pause);
    QFETCH(QString, batch);
    QFETCH(QString, hours);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    SetRun(f, pause, batch, hours);
    // Puts the focus elsewhere first, so finding it in an edit afterwards shows that the refused
    // Start moved it there. The click() below does not move the focus itself.
    f.nodeListPanel->nodeList->setFocus();
    f.runPanel->startButton->click();
    if (message.isEmpty()) {
        QVERIFY(f.station.Running());
        QVERIFY(line.station.messages.isEmpty());
        QVERIFY(Tick(f));
        // The tick read node 1 and armed the pause with the full 4294967 x 1000 ms, neither
        // wrapped nor cut to a signed int.
        QCOMPARE(f.station.Run().NodePause().Interval(), 4294967000u);
        return;
    }
    QCOMPARE(line.station.TakeMessages(), QStringList{message});
    QVERIFY(!f.station.Running());
    QCOMPARE(Controls(f), Idle);
    QVERIFY(!f.station.Run().Tick().isActive());
    // The run time must not be armed by a refused Start, even in the rows where the hours
    // themselves are valid.
    QVERIFY(!f.station.Run().RunTime().isActive());
    if (!focus.isEmpty()) {
        QVERIFY(f.focusWidget());
        QCOMPARE(f.focusWidget()->objectName(), focus);
    }
}

void SchedulerTest::keyFilters()
{
    StationFixture station;
    MainWindow& f = station.Start();
    for (QLineEdit* edit : {f.runPanel->nodePauseEdit, f.runPanel->batchPauseEdit, f.runPanel->runHoursEdit}) {
        edit->clear();
        edit->setFocus();
        // Letters, the minus sign, the space and the point are dropped and the digits kept.
        // Backspace is tried as well, because a filter that lets nothing but digits through would
        // block editing.
        QTest::keyClicks(edit, QStringLiteral("1a-2 .3"));
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("12"));
    }
}

void SchedulerTest::nodeListChangesDuringARun()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    SetRun(f, "0", "0", "0");
    f.runPanel->startButton->click();
    QVERIFY(Tick(f));
    QVERIFY(Tick(f));
    QCOMPARE(f.station.Run().CurrentNode(), 3);
    // The file now holds one node; the record of node 3 still holds the old values.
    line.station.WriteConfig("[form]\ncaption=Polling\nport=" + line.sim.DevicePath().toUtf8()
                             + "\n[node_info1]\nrun_read_flag=1\nnode_name=N1\nnode=1\naddres=1\ncommand=3\n");
    // Reloads the shorter list while the run stands at node 3, a number that is now past the end.
    f.station.LoadConfig(f.station.ConfigPath());
    Reads(line.sim);
    QVERIFY(Tick(f));
    // The tick finds node 3 beyond the list, reads nothing from its old record and ends the batch.
    // From here each tick is a whole batch of one node, hence "1 1" for the two that follow.
    QCOMPARE(Reads(line.sim), QString());
    QCOMPARE(f.station.Run().CurrentNode(), 1);
    QVERIFY(Tick(f));
    QVERIFY(Tick(f));
    QCOMPARE(Reads(line.sim), QStringLiteral("1 1"));

    // All nodes unticked: the next visits read nothing.
    f.nodeListPanel->nodeList->setCurrentRow(0);
    f.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Unchecked);
    // Rows count from 0 and the node table from 1, so row 0 is node 1. Unticking changes the
    // record at once, and the run sees it at its next visit.
    QCOMPARE(f.station.Nodes()[1].run_read_flag, quint16(0));
    for (int tick = 0; tick < 3; ++tick)
        QVERIFY(Tick(f));
    QCOMPARE(Reads(line.sim), QString());
    QVERIFY(line.station.messages.isEmpty());
}

void SchedulerTest::noNodes()
{
    LocalRead line(Map);
    QVERIFY(line.Start(QByteArray()));
    MainWindow& f = *line.form;
    // A batch pause other than 0 makes the end of a batch visible, as a closed batch gate.
    SetRun(f, "0", "2", "0");
    f.runPanel->startButton->click();
    Reads(line.sim);
    // Every tick outside a pause ends a batch at once.
    QVERIFY(Tick(f));
    QVERIFY(!f.station.Run().BatchGate());
    QVERIFY(f.station.Run().BatchPause().isActive());
    f.station.Run().OnBatchPause();
    QVERIFY(Tick(f));
    QVERIFY(!f.station.Run().BatchGate());
    QCOMPARE(Reads(line.sim), QString());
    QCOMPARE(f.outputPanel->log->LineCount(), 0);
}

void SchedulerTest::modeChangeEndsTheRun()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    f.runPanel->startButton->click();
    QTest::mouseClick(f.modePanel->userReadButton, Qt::LeftButton, {},
                      QPoint(8, f.modePanel->userReadButton->height() / 2));
    QVERIFY(WaitForLine(f));
    QVERIFY(f.modePanel->userReadButton->isChecked());
    ExpectIdle(f);
    // The port can be closed afterwards.
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(!f.station.PortOpen());
}

void SchedulerTest::deviceVanishes()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes("100")));
    MainWindow& f = *line.form;
    SetRun(f, "0", "0", "0");
    f.runPanel->startButton->click();
    QVERIFY(Tick(f));
    QCOMPARE(f.outputPanel->log->LineColour(1), LogColour::Green);
    line.sim.Kill();
    // Six ticks visit nodes 2, 3, 1, 2, 3, 1. Node 1 is the only one enabled, so this adds two
    // failed reads to the good one: three entries of two lines each.
    for (int tick = 0; tick < 6; ++tick)
        QVERIFY(Tick(f));
    QCOMPARE(f.outputPanel->log->LineCount(), 6);
    for (int entry = 1; entry <= 2; ++entry) {
        QVERIFY(f.outputPanel->log->Line(2 * entry + 1).startsWith(QStringLiteral("N1:Read Failed")));
        QCOMPARE(f.outputPanel->log->LineColour(2 * entry + 1), LogColour::Maroon);
    }
    f.runPanel->stopButton->click();
    ExpectIdle(f);
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(!f.station.PortOpen());
    QCOMPARE(f.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    // Failed reads during a run are told in the log alone. A message box for each would hold up a
    // run that nobody is watching.
    QVERIFY(line.station.messages.isEmpty());
}

void SchedulerTest::realRun()
{
    LocalRead line(Map);
    QVERIFY(line.Start(ThreeNodes()));
    MainWindow& f = *line.form;
    SetRun(f, "0", "0", "0");
    QTest::mouseClick(f.runPanel->startButton, Qt::LeftButton);
    QVERIFY(f.station.Running());
    // One node a tick: three entries in about a second.
    QTRY_VERIFY_WITH_TIMEOUT(f.outputPanel->log->LineCount() >= 6, 5000);
    QCOMPARE(f.outputPanel->log->Line(1), QStringLiteral("N1:11               None alarm set     "));
    QCOMPARE(f.outputPanel->log->Line(3), QStringLiteral("N2:22               None alarm set     "));
    QCOMPARE(f.outputPanel->log->Line(5), QStringLiteral("N3:33               None alarm set     "));
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    ExpectIdle(f);
    const int lines = f.outputPanel->log->LineCount();
    // Longer than two tick intervals of 300 ms, so a tick timer still running after Stop would
    // have added lines.
    QTest::qWait(700);
    QCOMPARE(f.outputPanel->log->LineCount(), lines);
}

void SchedulerTest::longIntervalsAreCountedWhole()
{
    // Waits of at most 40 ms count an interval of 150 ms: one tick, at its end.
    RunTimer timer(nullptr, 40);
    int ticks = 0;
    QElapsedTimer clock;
    qint64 at = 0;
    // Keeps the time of the first tick only, so a second one cannot overwrite it before it is
    // checked.
    connect(&timer, &QTimer::timeout, &timer, [&] {
        if (++ticks == 1)
            at = clock.elapsed();
    });
    // Started before the timer is armed, so the measured time cannot come out shorter than the
    // real wait.
    clock.start();
    timer.Arm(150);
    QCOMPARE(timer.Interval(), 150u);
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 2000);
    // A tick sent at the end of a partial wait would show up here as about 40 ms.
    QVERIFY2(at >= 150, qPrintable(QString::number(at)));
    // It goes on ticking after each whole interval until stopped.
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 2, 2000);
    timer.stop();
    QVERIFY(!timer.isActive());
}

QTEST_MAIN(SchedulerTest)
#include "Scheduler_test.moc"
