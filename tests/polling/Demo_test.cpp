// The demo as a new user runs it: its config and register map, "Open serial port",
// "Local read", "Start", one pass over the nodes. Leaves a picture of the coloured log in
// the build folder.
#include "polling/LogColours.h"
#include "tests/support/LocalRead.h"
#include "window/LogView.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWindow>

class DemoTest : public QObject {
    Q_OBJECT
private slots:
    void onePass();
    void typedNodes();
};

void DemoTest::onePass()
{
    LocalRead line(QString::fromUtf8(DemoFile("registers.map")), {"--slave", "1", "--slave", "2"});
    // The demo's nodes, after the settings section that the fixture writes.
    const QByteArray config = DemoFile("config.ini");
    QVERIFY(line.Start(config.mid(config.indexOf("[node_info1]"))));
    MainWindow& f = *line.form;
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    QTest::mouseClick(f.runPanel->startButton, Qt::LeftButton);
    QVERIFY(f.station.Running());
    // The ticks are given by hand; waiting for an outcome must not let the timer give more.
    f.station.Run().Tick().stop();

    struct Expected {
        const char* start;
        QColor colour;
        bool topmost;
    };
    const Expected pass[] = {
        {"Tank level:250      Custom alarm setting", LogColour::Green, false},
        {"Boiler temperature:820Custom alarm setting", LogColour::Red, true},
        {"Door switch:NC      Custom alarm setting", LogColour::Red, true},
        {"Pump pressure:42    Read alarm remotely     Date type:Analog  Lower limit:20  Upper limit:80  ",
         LogColour::Green, false},
        {"Flow meter:Read Failed        None alarm set", LogColour::Maroon, false},
    };
    for (const Expected& e : pass) {
        QVERIFY(Tick(f));
        LogView* log = f.outputPanel->log;
        QVERIFY2(log->Line(log->LineCount() - 1).startsWith(QLatin1String(e.start)),
                 qPrintable(log->Line(log->LineCount() - 1)));
        QCOMPARE(log->LineColour(log->LineCount() - 1), e.colour);
        QCOMPARE(f.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), e.topmost);
    }
    // The spare input is not enabled: the pass ends without reading it.
    QVERIFY(Tick(f));
    QCOMPARE(f.outputPanel->log->LineCount(), 10);
    QCOMPARE(f.station.Run().CurrentNode(), 1);

    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/polling-log.png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(f.grab().save(path));
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    QVERIFY(!f.station.Running());
}

// The typed values' demo, read one by one: each in its unit.
void DemoTest::typedNodes()
{
    LocalRead line(QString::fromUtf8(DemoFile("registers.map")), {"--slave", "1", "--slave", "2"});
    const QByteArray config = DemoFile("typed-values.ini");
    QVERIFY(line.Start(config.mid(config.indexOf("[node_info1]"))));
    MainWindow& f = *line.form;
    const struct {
        int node;
        const char* start;
        QColor colour;
    } reads[] = {
        {1, "Freezer:-20.5 \u00B0C    Custom alarm setting    Date type:Analog    Lower limit:-30  Upper limit:-10",
         LogColour::Green},
        {2, "Energy:123456789 kWhNone alarm set", LogColour::Green},
        {3, "Flow rate:123456.0 m\u00B3/hNone alarm set", LogColour::Green},
        {4, "Door contact:NO     Custom alarm setting    Date type:NO/NC     Alarm type:NC alarm", LogColour::Green},
    };
    for (const auto& r : reads) {
        f.station.Visit(r.node);
        QVERIFY(WaitForLine(f));
        LogView* log = f.outputPanel->log;
        const QString last = log->Line(log->LineCount() - 1);
        QVERIFY2(last.startsWith(QString::fromUtf8(r.start)), qPrintable(last));
        QCOMPARE(log->LineColour(log->LineCount() - 1), r.colour);
    }
}

QTEST_MAIN(DemoTest)
#include "Demo_test.moc"
