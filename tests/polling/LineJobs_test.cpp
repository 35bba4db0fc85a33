// The operator's actions while a job of the line is in flight: Stop and the end of the
// run time end the run at once and the visit in flight is still logged; a change of mode
// and "Close serial port" are taken when the job has ended; a second press of "User-
// defined read" or "Updata" makes no second job; a Save, Select file or Delete during a
// visit cannot mix two records; a device that vanishes mid-visit and a window closed
// mid-job.
#include "link/LineThread.h"
#include "link/RtuLine.h"
#include "link/SerialReceiver.h"
#include "polling/LogColours.h"
#include "polling/Readings.h"
#include "polling/RunTimer.h"
#include "tests/support/LocalRead.h"
#include "tests/support/UserRead.h"
#include "window/LogView.h"
#include "window/NodeListBox.h"
#include "window/WriteDialog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// A node whose alarm rule is read from slave 1: value 42, analog, limits 20 and 80.
const QString RemoteMap = QStringLiteral("slave 1 holding 0 = 42\nslave 1 holding 10 = 0 1 20 80\n");
QByteArray RemoteNode(const QByteArray& name = "Pump")
{
    return NodeSection("node_info1", name,
                       "node=1\naddres=0\ncommand=3\nalarm_mode=1\ndata_mode=0\nlower_limit=3\nupper_limit=4\n"
                       "data_mode_addres=10\nswitch_signal_alarm_mode_addres=11\nlower_limit_addres=12\n"
                       "upper_limit_addres=13");
}
const QString RemoteEntry = QStringLiteral(
    "Pump:42             Read alarm remotely     Date type:Analog  Lower limit:20  Upper limit:80  ");

const QStringList RemoteVisit{"fn=03 addr=0", "fn=03 addr=10", "fn=03 addr=12", "fn=03 addr=13"};

// A run with both pauses 0 whose ticks are given by hand; the first tick starts a visit
// of node 1 and returns while it is in flight.
bool StartVisit(LocalRead& line)
{
    MainWindow& f = *line.form;
    f.runPanel->nodePauseEdit->setText("0");
    f.runPanel->batchPauseEdit->setText("0");
    f.runPanel->runHoursEdit->setText("1");
    f.runPanel->startButton->click();
    f.station.Run().Tick().stop();
    line.sim.Requests();
    f.station.Run().OnTick();
    return f.station.Running() && f.station.Run().Visiting() && !f.station.LineIdle();
}

} // namespace

class LineJobsTest : public QObject {
    Q_OBJECT
private slots:
    void runEndsDuringAVisit_data();
    void runEndsDuringAVisit();
    void modeChangeDuringAVisit_data();
    void modeChangeDuringAVisit();
    void closeDuringABlockRead();
    void onePressOneBlockRead();
    void onePressOneWrite();
    void recordChangedDuringAVisit_data();
    void recordChangedDuringAVisit();
    void deviceVanishesDuringAVisit();
    void windowClosedDuringAVisit();
};

void LineJobsTest::runEndsDuringAVisit_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("total run time over") << "run time";
}

void LineJobsTest::runEndsDuringAVisit()
{
    QFETCH(QString, action);
    LocalRead line(RemoteMap, {"--fault", "late 100"});
    QVERIFY(line.Start(RemoteNode()));
    MainWindow& f = *line.form;
    QSignalSpy readings(&f.station.NodeReadings(), &Readings::NodeRead);
    QVERIFY(StartVisit(line));
    if (action == "stop")
        f.runPanel->stopButton->click();
    else
        f.station.Run().OnRunTime();
    // At once: the run is over, its controls are back.
    QVERIFY(!f.station.Running());
    QVERIFY(!f.station.Run().Tick().isActive() && !f.station.Run().RunTime().isActive());
    QVERIFY(f.runPanel->startButton->isEnabled() && !f.runPanel->stopButton->isEnabled()
            && f.portPanel->openPortButton->isEnabled());
    QCOMPARE(f.outputPanel->log->LineCount(), 0);
    // The visit ends with all its requests and is logged like any other.
    QVERIFY(WaitForLine(f));
    QCOMPARE(line.sim.Requests(), RemoteVisit);
    QCOMPARE(readings.size(), 1);
    QCOMPARE(f.outputPanel->log->LineCount(), 2);
    QCOMPARE(f.outputPanel->log->Line(1), RemoteEntry);
    QCOMPARE(f.outputPanel->log->LineColour(1), LogColour::Green);
    // Nothing further is read, and no pause is armed for a run that is over.
    QTest::qWait(400);
    QCOMPARE(line.sim.Requests(), QStringList{});
    QVERIFY(!f.station.Run().NodePause().isActive());
    QCOMPARE(f.outputPanel->log->LineCount(), 2);
}

void LineJobsTest::modeChangeDuringAVisit_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("User-defined read") << "userReadButton";
    QTest::newRow("Upload server ") << "uploadButton";
}

void LineJobsTest::modeChangeDuringAVisit()
{
    QFETCH(QString, mode);
    LocalRead line(RemoteMap, {"--fault", "late 100"});
    QVERIFY(line.Start(RemoteNode()));
    MainWindow& f = *line.form;
    // What the window showed when the visit's outcome came.
    QStringList seen;
    connect(&f.station.NodeReadings(), &Readings::NodeRead, &f, [&](const NodeOutcome&) {
        seen.append(
            QStringLiteral("running=%1 local=%2").arg(int(f.station.Running())).arg(int(f.runPanel->isVisible())));
    });
    QVERIFY(StartVisit(line));
    auto* button = f.findChild<QRadioButton*>(mode);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    // The click returns at once; the mode waits for the visit.
    QVERIFY(button->isChecked());
    QVERIFY(f.runPanel->isVisible());
    QVERIFY(!f.station.LineIdle());
    QVERIFY(WaitForLine(f));
    // The outcome was applied in the mode of its visit, then the mode was taken.
    QCOMPARE(seen, QStringList{"running=1 local=1"});
    QCOMPARE(f.outputPanel->log->Line(1), RemoteEntry);
    QVERIFY(!f.station.Running());
    QVERIFY(!f.runPanel->isVisible());
    QCOMPARE(f.manualPanel->isVisible(), mode == "userReadButton");
    QCOMPARE(f.serverPanel->isVisible(), mode == "uploadButton");
    QCOMPARE(f.station.Receiver().IsRunning(), mode == "uploadButton");
    QCOMPARE(line.sim.Requests(), RemoteVisit);
    QTest::qWait(400);
    QCOMPARE(line.sim.Requests(), QStringList{});
    QVERIFY(line.station.messages.isEmpty());
}

void LineJobsTest::closeDuringABlockRead()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QCOMPARE(line.sim.Command("fault late 100"), QString());
    line.Requests();
    f.manualPanel->readQuantityEdit->setText("247");
    f.manualPanel->blockReadButton->click();
    f.portPanel->openPortButton->click();
    // Not taken yet: the read is in flight.
    QVERIFY(f.station.PortOpen());
    QCOMPARE(f.outputPanel->blockList->count(), 0);
    QVERIFY(WaitForLine(f));
    // The read was listed, then the port closed.
    QCOMPARE(f.outputPanel->blockList->count(), 247);
    QCOMPARE(f.outputPanel->log->LineCount(), 247);
    QCOMPARE(line.Requests().size(), 2);
    QVERIFY(!f.station.PortOpen());
    QCOMPARE(f.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    QVERIFY(!f.manualPanel->isVisible());
    QVERIFY(!f.manualPanel->blockReadButton->isEnabled());
    QVERIFY(line.station.messages.isEmpty());
}

void LineJobsTest::onePressOneBlockRead()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QCOMPARE(line.sim.Command("fault late 100"), QString());
    line.Requests();
    f.manualPanel->blockReadButton->click();
    f.manualPanel->blockReadButton->click();
    f.manualPanel->blockReadButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(line.Requests(), QStringList{"slave=1 fn=03 addr=0 count=20 ok late 100"});
    QCOMPARE(f.outputPanel->blockList->count(), 20);
    QCOMPARE(f.outputPanel->log->LineCount(), 20);
    // Once it has ended, the next press reads again.
    line.Read("1", "03", "0", "2");
    QCOMPARE(line.Requests().size(), 1);
    QCOMPARE(f.outputPanel->blockList->count(), 2);
}

void LineJobsTest::onePressOneWrite()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QCOMPARE(line.sim.Command("fault late 100"), QString());
    line.Requests();
    QString prompt;
    line.station.dialogAction = [&](QDialog& dialog) {
        auto& d = static_cast<WriteDialog&>(dialog);
        d.show();
        d.slaveEdit->setText("1");
        d.registerEdit->setText("5");
        d.valueEdit->setText("77");
        d.writeButton->click();
        d.writeButton->click();
        QVERIFY(!d.promptLabel->isVisible());
        QVERIFY(WaitForLine(f));
        prompt = d.promptLabel->text();
        // The next press, once the write has ended, writes again.
        d.writeButton->click();
        QVERIFY(WaitForLine(f));
    };
    f.manualPanel->writeButton->click();
    QCOMPARE(prompt, QStringLiteral("Write Successful"));
    QCOMPARE(line.Requests(),
             QStringList({"slave=1 fn=06 addr=5 value=77 ok late 100", "slave=1 fn=06 addr=5 value=77 ok late 100"}));
}

void LineJobsTest::recordChangedDuringAVisit_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("Save") << "save";
    QTest::newRow("Select file") << "select";
    QTest::newRow("Delete") << "delete";
}

void LineJobsTest::recordChangedDuringAVisit()
{
    QFETCH(QString, change);
    LocalRead line(RemoteMap, {"--fault", "late 100"});
    QVERIFY(line.Start(RemoteNode()));
    MainWindow& f = *line.form;
    QSignalSpy readings(&f.station.NodeReadings(), &Readings::NodeRead);
    QVERIFY(StartVisit(line));
    // The operator changes the node list while node 1 is being read.
    if (change == "save") {
        f.nodeListPanel->nodeList->setCurrentRow(0);
        f.nodeListPanel->NodeListClicked();
        f.nodeListPanel->updateButton->click();
        f.nodeEditor->nodeNameEdit->setText("Renamed");
        f.nodeEditor->saveButton->click();
        QCOMPARE(line.station.TakeMessages(), QStringList{"Added successfully"});
        QCOMPARE(f.station.Nodes()[1].node_name, QStringLiteral("Renamed"));
    } else if (change == "select") {
        const QString other = line.station.Folder() + QStringLiteral("/config/other.ini");
        line.station.WriteFile(other,
                               "[form]\ncaption=Other\nport=" + line.sim.DevicePath().toUtf8() + "\n"
                                   + NodeSection("other1", "Valve",
                                                 "node=1\naddres=0\ncommand=3\nalarm_mode=1\n"
                                                 "lower_limit=3\nupper_limit=4"));
        line.station.openFileAnswer = other;
        f.nodeListPanel->selectFileButton->click();
        QCOMPARE(f.station.Nodes()[1].node_name, QStringLiteral("Valve"));
    } else {
        f.nodeListPanel->nodeList->setCurrentRow(0);
        f.nodeListPanel->NodeListClicked();
        f.nodeListPanel->deleteButton->click();
        line.station.TakeMessages();
        QCOMPARE(f.station.Sections().size(), 1);
    }
    const NodeRecord changed = f.station.Nodes()[1];
    QVERIFY(WaitForLine(f));
    // The outcome carries the record the visit began with, and is logged under its name.
    QCOMPARE(readings.size(), 1);
    const auto outcome = readings.at(0).at(0).value<NodeOutcome>();
    QCOMPARE(outcome.record.node_name, QStringLiteral("Pump"));
    QCOMPARE(outcome.section, QStringLiteral("node_info1"));
    QCOMPARE(outcome.record.lower_limit, quint16(20));
    QCOMPARE(outcome.requests.size(), size_t(4));
    QCOMPARE(f.outputPanel->log->Line(1), RemoteEntry);
    // The table keeps what the change put there: the rule the visit read is not
    // written over another record.
    QCOMPARE(f.station.Nodes()[1].node_name, changed.node_name);
    QCOMPARE(f.station.Nodes()[1].lower_limit, changed.lower_limit);
    QCOMPARE(f.station.Nodes()[1].upper_limit, changed.upper_limit);
    QCOMPARE(f.station.Nodes()[1].data_mode, changed.data_mode);
    if (change == "save") {
        QVERIFY(f.station.Nodes()[1].lower_limit != 20);
        // The next visit reads the saved record.
        QVERIFY(Tick(f));
        QVERIFY(f.outputPanel->log->Line(3).startsWith(QStringLiteral("Renamed:42")));
        QCOMPARE(f.station.Nodes()[1].lower_limit, quint16(20));
    }
    f.runPanel->stopButton->click();
}

void LineJobsTest::deviceVanishesDuringAVisit()
{
    LocalRead line(RemoteMap, {"--fault", "late 300"});
    QVERIFY(line.Start(RemoteNode()));
    MainWindow& f = *line.form;
    QSignalSpy readings(&f.station.NodeReadings(), &Readings::NodeRead);
    QVERIFY(StartVisit(line));
    QTest::qWait(100);
    line.sim.Kill();
    QVERIFY(WaitForLine(f));
    // One outcome, a failed read in maroon, the window left where it was.
    QCOMPARE(readings.size(), 1);
    QCOMPARE(f.outputPanel->log->LineCount(), 2);
    QVERIFY(f.outputPanel->log->Line(1).startsWith(QStringLiteral("Pump:Read Failed")));
    QCOMPARE(f.outputPanel->log->LineColour(1), LogColour::Maroon);
    // The run goes on, each visit failing; Stop and the close work as ever.
    QVERIFY(Tick(f));
    QCOMPARE(readings.size(), 2);
    f.runPanel->stopButton->click();
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(!f.station.PortOpen());
    QVERIFY(line.station.messages.isEmpty());
}

void LineJobsTest::windowClosedDuringAVisit()
{
    LocalRead line(RemoteMap, {"--fault", "late 200"});
    QVERIFY(line.Start(RemoteNode()));
    QVERIFY(StartVisit(line));
    const QString device = line.sim.DevicePath();
    // The visit is under way: its first request has been answered.
    QVERIFY(line.sim.WaitForLog(QStringLiteral("addr=0")));
    QElapsedTimer clock;
    clock.start();
    line.station.Close();
    line.form = nullptr;
    // The visit ran to its end (four requests of 200 ms each), then the line was closed
    // and released at once.
    QVERIFY2(clock.elapsed() < 600 + 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(line.sim.WaitForLog(QStringLiteral("addr=13")));
    QCOMPARE(line.sim.Requests(), RemoteVisit);
    RtuSettings settings;
    settings.devicePath = device;
    RtuLine released(settings);
    QString reason;
    QVERIFY2(released.Open(reason), qPrintable(reason));
}

QTEST_MAIN(LineJobsTest)
#include "LineJobs_test.moc"
