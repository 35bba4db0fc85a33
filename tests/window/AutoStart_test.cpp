// autostart=1 at the window: the stored port opened, "Local read" chosen and the run
// started at start-up, shown as if the operator had done it (the button's caption, the
// mode chosen, the run panel, the run fields and the buttons a run locks); a port that is
// not there yet tried again with one log line, the window usable meanwhile.
#include "polling/LogColours.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"

#include <QFile>
#include <QTest>

namespace {

QByteArray Config(const QString& port, const QByteArray& runKeys)
{
    return "[form]\ncaption=Unattended\nport=" + port.toUtf8() + "\nautostart=1\n" + runKeys
        + "[node_info1]\nrun_read_flag=1\nnode_name=Tank level\nnode=1\naddres=1\ncommand=3\nalarm_mode=0\n"
          "data_mode=0\nlower_limit=100\nupper_limit=500\n";
}

// "port=Close serial port local=1 run=1 fields=2,0,5 Start=0 Stop=1 read=0": what the
// window shows of the line and the run.
QString Shown(MainWindow& f)
{
    return QStringLiteral("port=%1 local=%2 run=%3 fields=%4,%5,%6 Start=%7 Stop=%8 read=%9")
        .arg(f.portPanel->openPortButton->text())
        .arg(int(f.modePanel->localReadButton->isChecked()))
        .arg(int(f.runPanel->isVisible()))
        .arg(f.runPanel->nodePauseEdit->text(), f.runPanel->batchPauseEdit->text(), f.runPanel->runHoursEdit->text())
        .arg(int(f.runPanel->startButton->isEnabled()))
        .arg(int(f.runPanel->stopButton->isEnabled()))
        .arg(int(f.manualPanel->blockReadButton->isEnabled()));
}

} // namespace

class AutoStartTest : public QObject {
    Q_OBJECT
private slots:
    void shownAsIfTheOperatorStartedIt_data();
    void shownAsIfTheOperatorStartedIt();
    void portNotThereYet();
};

void AutoStartTest::shownAsIfTheOperatorStartedIt_data()
{
    QTest::addColumn<QByteArray>("runKeys");
    QTest::addColumn<QString>("fields");
    // The fields show what the run uses: the keys, or 1, 1 and 0 (until Stop).
    QTest::newRow("run keys") << QByteArray("run_node_pause=2\nrun_batch_pause=0\nrun_hours=5\n") << "2,0,5";
    QTest::newRow("no run keys") << QByteArray() << "1,1,0";
}

void AutoStartTest::shownAsIfTheOperatorStartedIt()
{
    QFETCH(QByteArray, runKeys);
    QFETCH(QString, fields);
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture fixture;
    fixture.WriteConfig(Config(sim.DevicePath(), runKeys));
    MainWindow& f = fixture.Start();
    QVERIFY(QTest::qWaitFor([&] { return f.station.Running(); }, 10000));
    QCOMPARE(Shown(f),
             QStringLiteral("port=Close serial port local=1 run=1 fields=%1 Start=0 Stop=1 read=0").arg(fields));
    QVERIFY(!f.portPanel->portBox->isEnabled());
    // The run reads, and Stop ends it as the operator's own.
    QVERIFY(QTest::qWaitFor([&] { return f.outputPanel->log->LineCount() >= 2; }, 5000));
    f.runPanel->stopButton->click();
    QVERIFY(!f.station.Running());
    QVERIFY(f.runPanel->startButton->isEnabled());
    QVERIFY(WaitForLine(f));
    QVERIFY(fixture.messages.isEmpty());
}

void AutoStartTest::portNotThereYet()
{
    StationFixture fixture;
    const QString missing = fixture.Folder() + QStringLiteral("/ttyLATER1");
    fixture.WriteConfig(Config(missing, QByteArray()));
    MainWindow& f = fixture.Start();
    QVERIFY(QTest::qWaitFor([&] { return f.station.AutoStartRetry().isActive(); }, 10000));
    // No box: one maroon line, and the window is the operator's meanwhile.
    QVERIFY(fixture.messages.isEmpty());
    QStringList maroon;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i) {
        if (f.outputPanel->log->LineColour(i) == LogColour::Maroon)
            maroon.append(f.outputPanel->log->Line(i));
    }
    QCOMPARE(maroon.size(), 1);
    QVERIFY2(maroon.at(0).startsWith(QStringLiteral("Autostart: ") + missing), qPrintable(maroon.at(0)));
    QCOMPARE(f.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    QVERIFY(f.portPanel->openPortButton->isEnabled());
}

QTEST_MAIN(AutoStartTest)
#include "AutoStart_test.moc"
