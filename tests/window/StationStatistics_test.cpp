// The link statistics of a running station against the slave simulator, its faults
// switched while the station runs: what each kind of failure counts and says, response
// times within the simulator's delay, the remote rule's requests, block reads and
// writes in "Manual access", the response time-out from the config file, a reload of
// the node list, and "Statistics…" on the node list.
#include "tests/support/LocalRead.h"
#include "tests/support/UserRead.h"
#include "window/LogView.h"
#include "window/NodeListMenu.h"
#include "window/StatisticsWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {

// Slave 1 has 10 holding registers, the first four with values. All four of the pump's registers
// lie inside: its own 0 holds 250, the lower limit 3 holds 17, the upper limit 1 holds 820 and the
// data type 2 holds 0. Address 40 of node_info3 lies outside, which is how a test gets an
// exception without switching a fault.
const QString Map = QStringLiteral("slave 1 holding 0 = 250 820 0 17\nslave 1 holding size 10\n");

// The form text goes in front of the node sections, so keys in it cannot end up inside a node's
// section. The section names matter to the tests: counters are looked up by them, and Visit's node
// number k stands for node_infok.
QByteArray Nodes(const QByteArray& form = {})
{
    return form + NodeSection("node_info1", "Tank", "node=1\naddres=1\ncommand=3\nalarm_mode=2")
        + NodeSection("node_info2", "Pump",
                      "node=1\naddres=0\ncommand=3\nalarm_mode=1\ndata_mode_addres=2\nlower_limit_addres=3\n"
                      "upper_limit_addres=1")
        + NodeSection("node_info3", "Beyond", "node=1\naddres=40\ncommand=3\nalarm_mode=2");
}

// Waits for the line after starting the visit, so counters read after this call already include
// it. A failed QVERIFY here returns from this helper alone: the test is marked as failed, but its
// body runs on.
void Visit(MainWindow& form, int node)
{
    form.station.Visit(node);
    QVERIFY(WaitForLine(form));
}

} // namespace

// Qt Test runs a slot ending in _data first and then the slot of the same name once per row. The
// class has no members, so each run builds its own simulator and station and starts from zero
// counters.
class StationStatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void faults_data();
    void faults();
    void remoteRuleRequestsCount();
    void manualAccess();
    void responseTimeoutFromConfig_data();
    void responseTimeoutFromConfig();
    void reloadKeepsSections();
    void statisticsFromTheNodeList();
    void demoPicture();
};

void StationStatisticsTest::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("counts"); // requests good noAnswer crc exception wrongReply
    QTest::addColumn<QString>("reason");
    QTest::newRow("answers") << "none" << 1 << "1 1 0 0 0 0" << QString();
    QTest::newRow("silent") << "noreply" << 1 << "1 0 1 0 0 0"
                            << "no answer";
    QTest::newRow("bad crc") << "badcrc" << 1 << "1 0 0 1 0 0"
                             << "CRC error";
    QTest::newRow("device exception") << "exception 4" << 1 << "1 0 0 0 1 0"
                                      << "exception 4 (server device failure)";
    QTest::newRow("unmapped register") << "none" << 3 << "1 0 0 0 1 0"
                                       << "exception 2 (illegal data address)";
}

// Each row makes one visit under one fault and expects exactly one request in exactly one of the
// outcome counters. The second half then runs for every row, so it also shows that a good answer
// is counted and timed after a failure.
void StationStatisticsTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, node);
    QFETCH(QString, counts);
    QFETCH(QString, reason);
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    // Switched after Start, so the port is opened and the station started against a simulator
    // without a fault.
    QVERIFY(line.sim.SetFault(fault));
    Visit(*line.form, node);
    const LinkCounters& c = line.form->station.Statistics().Node(QStringLiteral("node_info%1").arg(node));
    // The six counters are joined into one string, so a mismatch shows them all at once: "1 0 1 0
    // 0 0" is one request that got no answer.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6")
                 .arg(c.requests)
                 .arg(c.good)
                 .arg(c.noAnswer)
                 .arg(c.crcError)
                 .arg(c.exception)
                 .arg(c.wrongReply),
             counts);
    QCOMPARE(c.lastFailure, reason);
    if (!reason.isEmpty())
        QCOMPARE(c.lastFailureTime, QDateTime(line.date, line.time));
    // The log keeps its texts: the reason is the statistics' alone.
    if (!reason.isEmpty())
        QVERIFY(!line.form->outputPanel->log->toPlainText().contains(reason));

    // A late answer: good, timed within the simulator's delay.
    QVERIFY(line.sim.SetFault(QStringLiteral("late 150")));
    Visit(*line.form, 1);
    const LinkCounters& tank = line.form->station.Statistics().Node(QStringLiteral("node_info1"));
    QVERIFY(tank.HasTimes());
    // The delay of 150 ms is the lower bound, 150000 us. The upper bound leaves room for a slow
    // machine but stays below the default time-out of 500 ms, after which the request would count
    // as unanswered.
    QVERIFY2(tank.lastUs >= 150000 && tank.lastUs < 450000, qPrintable(QString::number(tank.lastUs)));
    // Holds exactly when maxUs is not below lastUs. The two need not be equal, because the row
    // "answers" has timed an earlier read of the same node.
    QCOMPARE(tank.maxUs, std::max(tank.maxUs, tank.lastUs));
}

// A node with alarm_mode=1 takes its data type and limits from the slave, so one visit sends
// several requests, and each of them counts for that node.
void StationStatisticsTest::remoteRuleRequestsCount()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    // The pump's own register, then data type, lower and upper limit registers.
    Visit(*line.form, 2);
    QCOMPARE(line.form->station.Statistics().Node(QStringLiteral("node_info2")).requests, 4u);
    QCOMPARE(line.form->station.Statistics().Node(QStringLiteral("node_info2")).good, 4u);
    // Silent: the own register and the data type fail; the visit stops there.
    QVERIFY(line.sim.SetFault(QStringLiteral("noreply")));
    Visit(*line.form, 2);
    const LinkCounters& c = line.form->station.Statistics().Node(QStringLiteral("node_info2"));
    // The counters run on from the first visit: 4 requests plus the 2 silent ones make 6. With all
    // four registers still tried after a failure it would be 8.
    QCOMPARE(c.requests, 6u);
    QCOMPARE(c.noAnswer, 2u);
    // The extra reads belong to the node although no node address names them, so the manual
    // counters must stay at zero.
    QCOMPARE(line.form->station.Statistics().Manual().requests, 0u);
}

// The manual counters add up over the whole test, so every expected value includes the steps
// before it: 2 requests after the block read, 3 after the silent one, 4 after the write.
void StationStatisticsTest::manualAccess()
{
    UserRead read;
    QVERIFY(read.Open());
    MainWindow& f = read.f();
    // 247 registers: two requests.
    f.manualPanel->readSlaveEdit->setText(QStringLiteral("1"));
    f.manualPanel->readStartEdit->setText(QStringLiteral("0"));
    // Modbus allows at most 125 registers in one read request, so 247 cannot fit into one.
    f.manualPanel->readQuantityEdit->setText(QStringLiteral("247"));
    f.manualPanel->blockReadButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(f.station.Statistics().Manual().requests, 2u);
    QCOMPARE(f.station.Statistics().Manual().good, 2u);
    QCOMPARE(f.station.Statistics().Manual().timed, 2u);
    // A slave that does not answer: one request, "no answer".
    QVERIFY(read.sim.SetFault(QStringLiteral("noreply")));
    f.manualPanel->blockReadButton->click();
    QVERIFY(WaitForLine(f));
    // The same 247 registers now add one request instead of two: the read ends with the first part
    // that fails.
    QCOMPARE(f.station.Statistics().Manual().requests, 3u);
    QCOMPARE(f.station.Statistics().Manual().noAnswer, 1u);
    QCOMPARE(f.station.Statistics().Manual().lastFailure, QStringLiteral("no answer"));
    // A write counts too, but its time is no read's.
    QVERIFY(read.sim.SetFault(QStringLiteral("none")));
    // The target is set directly instead of through the table: register 3 of slave 1, new value
    // 99. It has to be complete before OpenWriteDialog.
    f.manualPanel->writeTarget.blank = false;
    f.manualPanel->writeTarget.slave = 1;
    f.manualPanel->writeTarget.reg = 3;
    f.manualPanel->writeTarget.value = 99;
    // Stands in for the user, showing the dialog and clicking its write button. It must be in
    // place before OpenWriteDialog is called.
    read.station.dialogAction = [](QDialog& dialog) {
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("writeButton")), Qt::LeftButton);
    };
    f.manualPanel->OpenWriteDialog();
    QVERIFY(WaitForLine(f));
    QCOMPARE(f.station.Statistics().Manual().requests, 4u);
    QCOMPARE(f.station.Statistics().Manual().good, 3u);
    // Good rises to 3 with the write while timed stays at the 2 block reads, so a write cannot
    // shift the read times.
    QCOMPARE(f.station.Statistics().Manual().timed, 2u);
    // Function 06 is Modbus "write single register". The simulator's own log proves that the value
    // reached the slave, which the counters alone would not.
    QVERIFY(read.sim.WaitForLog(QStringLiteral("fn=06 addr=3 value=99")));
}

void StationStatisticsTest::responseTimeoutFromConfig_data()
{
    // The answer comes after 700 ms, between the default of 500 ms and the 1000 ms of the second
    // row, so answered or not tells which time-out is in force. Had 50000 been taken as it stands,
    // the last row would be answered too.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("answered");
    QTest::newRow("default 500 ms") << QByteArray() << false;
    QTest::newRow("1000 ms") << QByteArray("response_timeout=1000\n") << true;
    QTest::newRow("out of range") << QByteArray("response_timeout=50000\n") << false;
}

void StationStatisticsTest::responseTimeoutFromConfig()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, answered);
    LocalRead line(Map);
    // The key belongs in [form]: the fixture's settings come first, so add it there.
    QVERIFY(line.sim.IsReady());
    // The order of the pieces matters: key follows the [form] keys and precedes the first node
    // section, since a line in an INI file belongs to the section header above it.
    line.station.WriteConfig("[form]\ncaption=Polling\nport=" + line.sim.DevicePath().toUtf8()
                             + "\ndata_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n" + key + Nodes());
    MainWindow& f = line.station.Start();
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(f.station.PortOpen());
    f.modePanel->localReadButton->click();
    QVERIFY(WaitForLine(f));
    // Set after the port is open and local read is on, so the visit below is the read that meets
    // the delay.
    QVERIFY(line.sim.SetFault(QStringLiteral("late 700")));
    Visit(f, 1);
    const LinkCounters& c = f.station.Statistics().Node(QStringLiteral("node_info1"));
    QCOMPARE(c.good, answered ? 1u : 0u);
    QCOMPARE(c.noAnswer, answered ? 0u : 1u);
    // The station never writes the key.
    QCOMPARE(line.station.ReadConfig().contains("response_timeout"), !key.isEmpty());
}

// Counters are kept by section name, not by position in the list. Renaming the section leaves the
// node's other settings alone, yet node_info4 starts at zero and does not inherit the visit of
// node_info3.
void StationStatisticsTest::reloadKeepsSections()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    Visit(*line.form, 1);
    Visit(*line.form, 3);
    // The file changes outside the station: node_info3 goes, node_info4 comes.
    QByteArray config = line.station.ReadConfig();
    config.replace("[node_info3]", "[node_info4]");
    line.station.WriteConfig(config);
    line.form->station.LoadConfig(line.form->station.ConfigPath());
    QCOMPARE(line.form->station.Statistics().Node(QStringLiteral("node_info1")).requests, 1u);
    // This section was visited once before the reload, so a zero here means that its counters were
    // dropped. Asking for a section that is no longer in the list gives zero counters.
    QCOMPARE(line.form->station.Statistics().Node(QStringLiteral("node_info3")).requests, 0u);
    QCOMPARE(line.form->station.Statistics().Node(QStringLiteral("node_info4")).requests, 0u);
    const std::vector<StatisticsNode> nodes = line.form->nodeListPanel->StatisticsNodes();
    QCOMPARE(nodes.size(), 3u);
    QCOMPARE(nodes[2].section, QStringLiteral("node_info4"));
}

void StationStatisticsTest::statisticsFromTheNodeList()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    Visit(*line.form, 1);
    NodeListMenu* menu = line.form->nodeListPanel->nodeListMenu;
    menu->StatisticsAction()->trigger();
    // A QPointer turns null when its window is destroyed, so the comparison further down proves
    // that the window was neither replaced nor closed.
    QPointer<StatisticsWindow> window = line.form->nodeListPanel->statisticsWindow;
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Statistics"));
    // Three nodes and the row "Manual access".
    QCOMPARE(window->Table()->model()->rowCount(), 4);
    QCOMPARE(window->Table()->model()->index(0, StatisticsModel::Node).data().toString(), QStringLiteral("Tank"));
    QCOMPARE(window->Table()->model()->index(0, StatisticsModel::Good).data().toString(), QStringLiteral("1"));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("StatisticsTimeout"))->text().contains(QLatin1String("500")));
    // Whichever node the menu was opened on: the same window.
    menu->StatisticsAction()->trigger();
    QCOMPARE(line.form->nodeListPanel->statisticsWindow, window);
    // It follows the visits.
    Visit(*line.form, 1);
    // The window catches up some time after the visit, so the check is repeated until it holds or
    // times out.
    QTRY_COMPARE(window->Table()->model()->index(0, StatisticsModel::Good).data().toString(), QStringLiteral("2"));
    // It changes nothing the main window shows.
    QCOMPARE(line.form->nodeListPanel->SelectedNode, quint16(0));
}

void StationStatisticsTest::demoPicture()
{
    // Three passes over the demo's nodes, one of which (the flow meter) has no device.
    LocalRead line(QString::fromUtf8(DemoFile("registers.map")), {"--slave", "1", "--slave", "2"});
    const QByteArray config = DemoFile("config.ini");
    // Drops everything in the demo file before its first node section, because Start is given node
    // sections here and the port must be the simulator's.
    QVERIFY(line.Start(config.mid(config.indexOf("[node_info1]"))));
    MainWindow& f = *line.form;
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    f.runPanel->startButton->click();
    // The run's timer is stopped so that the loop alone drives the visits. With the timer running
    // too, the number of passes, and so the expected counts, would depend on timing.
    f.station.Run().Tick().stop();
    // 18 ticks for three passes are six ticks a pass. The flow meter's 3 unanswered requests below
    // depend on this number; change it if the demo gains or loses nodes.
    for (int tick = 0; tick < 18; ++tick)
        QVERIFY(Tick(f));
    f.runPanel->stopButton->click();
    f.nodeListPanel->OpenStatistics();
    StatisticsWindow* window = f.nodeListPanel->statisticsWindow;
    window->resize(1100, 250);
    window->Table()->resizeColumnsToContents();
    const QAbstractItemModel* model = window->Table()->model();
    QCOMPARE(model->index(4, StatisticsModel::Node).data().toString(), QStringLiteral("Flow meter"));
    QCOMPARE(model->index(4, StatisticsModel::NoAnswer).data().toString(), QStringLiteral("3"));
    // A node that never answered has no time, so the cell is empty and not 0.
    QCOMPARE(model->index(4, StatisticsModel::LastMs).data().toString(), QString());
    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/statistics-window.png");
    // QPixmap::save does not create directories, so the folder must exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(window->grab().save(path));
}

QTEST_MAIN(StationStatisticsTest)
#include "StationStatistics_test.moc"
