// A station watching a network device: the simulator's Modbus TCP server on 127.0.0.1
// named by a tcp:// port. Open and close, a run over the demo's nodes with the same log
// as on the serial line, a block read, a write, a device that goes and comes back, the
// port texts that name no device, and the upload mode refused.
#include "link/SerialReceiver.h"
#include "polling/LogColours.h"
#include "tests/support/LocalRead.h"
#include "tests/support/Loopback.h"
#include "tests/support/UserRead.h"
#include "window/LogView.h"
#include "window/WriteDialog.h"

#include <QFile>
#include <QTest>

namespace {

const QStringList kTcp = {"--tcp", "127.0.0.1:0"};

QByteArray Demo(const char* file)
{
    QFile demo(QStringLiteral(STATION_SOURCE_DIR "/demo/") + QLatin1String(file));
    return demo.open(QIODevice::ReadOnly) ? demo.readAll() : QByteArray();
}

// The log as "text (colour)" lines.
QStringList LogOf(const MainWindow& f)
{
    QStringList lines;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i)
        lines.append(f.outputPanel->log->Line(i) + " (" + f.outputPanel->log->LineColour(i).name() + ')');
    return lines;
}

QString Settings(const QString& port)
{
    return "[form]\ncaption=Net\nport=" + port + "\ndata_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n";
}

// One pass over the demo's nodes in "Local read", the ticks given by hand; the log and
// the requests the simulator answered.
void DemoPass(const QStringList& simArgs, QStringList& log, QStringList& requests)
{
    LocalRead line(QString::fromUtf8(Demo("registers.map")), QStringList{"--slave", "1", "--slave", "2"} + simArgs);
    const QByteArray config = Demo("config.ini");
    QVERIFY(line.Start(config.mid(config.indexOf("[node_info1]"))));
    MainWindow& f = *line.form;
    line.sim.Log();
    line.sim.ClearLog();
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    QTest::mouseClick(f.runPanel->startButton, Qt::LeftButton);
    QVERIFY(f.station.Running());
    f.station.Run().Tick().stop();
    for (int tick = 0; tick < 6; ++tick)
        QVERIFY(Tick(f));
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    log = LogOf(f);
    requests = line.sim.Log();
    QVERIFY(line.station.messages.isEmpty());
}

} // namespace

class NetworkLineTest : public QObject {
    Q_OBJECT
private slots:
    void openAndClose();
    void portTextsThatNameNoDevice_data();
    void portTextsThatNameNoDevice();
    void runAsOnTheSerialLine();
    void blockReadOf247();
    void write();
    void deviceDropsAndComesBack();
    void badAnswersInARun_data();
    void badAnswersInARun();
    void modeChangeMakesANewConnection();
    void uploadModeRefused();
};

void NetworkLineTest::openAndClose()
{
    SlaveSim sim("holding 0 = 5\n", kTcp);
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    // The port key among others, as an operator writes it.
    station.WriteConfig(Settings(sim.TcpPort()).toUtf8());
    MainWindow& f = station.Start();
    QCOMPARE(f.portPanel->portBox->currentText(), sim.TcpPort());
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(f.station.PortOpen());
    QCOMPARE(f.portPanel->openPortButton->text(), QStringLiteral("Close serial port"));
    QVERIFY(!f.portPanel->portBox->isEnabled());
    QVERIFY(station.messages.isEmpty());
    QCOMPARE(f.outputPanel->log->LineCount(), 0);
    // Stored back as it stands.
    QVERIFY(station.ReadConfig().contains("\nport=" + sim.TcpPort().toUtf8() + "\n"));
    QCOMPARE(ReadThroughLine(f, 1, 0), 5);
    QCOMPARE(sim.TcpConnections(), QStringLiteral("accepted=1 open=1"));

    // A second station on the same device: TCP has room for several masters.
    StationFixture other;
    other.WriteConfig(Settings(sim.TcpPort()).toUtf8());
    MainWindow& g = other.Start();
    g.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(g));
    QVERIFY(g.station.PortOpen());
    QCOMPARE(ReadThroughLine(g, 1, 0), 5);
    QCOMPARE(ReadThroughLine(f, 1, 0), 5);

    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(!f.station.PortOpen());
    QCOMPARE(f.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    QVERIFY(f.portPanel->portBox->isEnabled());
    QCOMPARE(sim.TcpConnections(), QStringLiteral("accepted=2 open=1"));
    QCOMPARE(ReadThroughLine(f, 1, 0), -1);
    // Opened again.
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(f.station.PortOpen());
    QCOMPARE(ReadThroughLine(f, 1, 0), 5);
    QVERIFY(station.messages.isEmpty() && other.messages.isEmpty());
}

void NetworkLineTest::portTextsThatNameNoDevice_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no host") << "tcp://"
                             << "no host after tcp://";
    QTest::newRow("port 0") << "tcp://host:0"
                            << "port 0 is not 1 to 65535";
    QTest::newRow("port 70000") << "tcp://host:70000"
                                << "port 70000 is not 1 to 65535";
    QTest::newRow("port and more") << "tcp://host:port:extra"
                                   << "more than one ':' (an IPv6 address goes in brackets, as tcp://[::1]:502)";
    QTest::newRow("not a host name") << "tcp://my plc"
                                     << "'my plc' is not a host name";
    QTest::newRow("refused") << "tcp://127.0.0.1:%1"
                             << "Connection refused";
    QTest::newRow("unknown name") << "tcp://station-test.invalid:502"
                                  << "Name or service not known";
}

// "Open the serial failure" as for a serial port, and the reason in one maroon line of
// the log after its stamp; nothing stays open and nothing is stored.
void NetworkLineTest::portTextsThatNameNoDevice()
{
    QFETCH(QString, port);
    QFETCH(QString, reason);
    ClosedPort closed;
    if (port.contains("%1"))
        port = port.arg(closed.port);
    StationFixture station;
    station.WriteConfig(Settings(port).toUtf8());
    const QByteArray before = station.ReadConfig();
    MainWindow& f = station.Start();
    f.dialogs.seams.date = [] { return QDate(2026, 12, 21); };
    f.dialogs.seams.time = [] { return QTime(8, 0, 1); };
    QCOMPARE(f.portPanel->portBox->currentText(), port);
    f.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(station.TakeMessages(), QStringList{"Open the serial failure"});
    QVERIFY(!f.station.PortOpen());
    QCOMPARE(f.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    QVERIFY(f.portPanel->portBox->isEnabled());
    QCOMPARE(f.outputPanel->log->LineCount(), 2);
    QCOMPARE(f.outputPanel->log->Line(0), f.station.clock.Stamp(StampForm::Failed));
    QCOMPARE(f.outputPanel->log->LineColour(0), LogColour::Black);
    QCOMPARE(f.outputPanel->log->Line(1), port + ": " + reason);
    QCOMPARE(f.outputPanel->log->LineColour(1), LogColour::Maroon);
    QCOMPARE(station.ReadConfig(), before);
    QCOMPARE(ReadThroughLine(f, 1, 0), -1);
    // A mode is refused as with a serial port that failed.
    f.modePanel->localReadButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(station.TakeMessages(), QStringList{"Plese Open serial port"});
}

// The demo's nodes (a normal value, an analog and a switch alarm, a rule read from the
// device, a slave that never answers) give the same log, entry for entry and colour for
// colour, and the same requests over TCP as over the serial line.
void NetworkLineTest::runAsOnTheSerialLine()
{
    QStringList serialLog, serialRequests, tcpLog, tcpRequests;
    DemoPass({}, serialLog, serialRequests);
    DemoPass(kTcp, tcpLog, tcpRequests);
    QCOMPARE(tcpLog.size(), 10);
    QCOMPARE(tcpLog, serialLog);
    QCOMPARE(tcpRequests, serialRequests);
    QCOMPARE(tcpLog.filter("(#ff0000)").size(), 2); // the two alarms
    QVERIFY(tcpLog.last().startsWith("Flow meter:Read Failed"));
    QCOMPARE(tcpRequests.last(), QStringLiteral("slave=9 fn=03 addr=0 count=1 ignored"));
}

void NetworkLineTest::blockReadOf247()
{
    UserRead line(kTcp);
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    line.Read("247", "03", "10", "247");
    QVERIFY(line.station.messages.isEmpty());
    QCOMPARE(line.Requests(),
             (QStringList{"slave=247 fn=03 addr=10 count=125 ok", "slave=247 fn=03 addr=135 count=122 ok"}));
    const QStringList listed = Listing(f);
    QCOMPARE(listed.size(), 247);
    for (int k = 0; k < 247; ++k)
        QCOMPARE(listed[k],
                 QStringLiteral("Register address %1: ").arg(10 + k).leftJustified(26)
                     + QString::number(Holding(10 + k)));
    // A unit that does not answer: the failure as on the serial line.
    line.Read("9", "04", "0", "5");
    QCOMPARE(Listing(f), QStringList{"Data:read failure"});
    QCOMPARE(f.outputPanel->log->Line(f.outputPanel->log->LineCount() - 1), QStringLiteral("no answer"));
}

void NetworkLineTest::write()
{
    UserRead line(kTcp);
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QString prompt;
    line.station.dialogAction = [&](QDialog& dialog) {
        auto* d = qobject_cast<WriteDialog*>(&dialog);
        QVERIFY(d);
        d->slaveEdit->setText("1");
        d->registerEdit->setText("23");
        d->valueEdit->setText("4321");
        d->writeButton->click();
        QVERIFY(WaitForLine(f));
        prompt = d->promptLabel->text();
    };
    f.manualPanel->writeButton->click();
    line.station.dialogAction = nullptr;
    QCOMPARE(prompt, QStringLiteral("Write Successful"));
    QCOMPARE(line.Requests(), QStringList{"slave=1 fn=06 addr=23 value=4321 ok"});
    QCOMPARE(ReadThroughLine(f, 1, 23), 4321);
    QVERIFY(line.station.messages.isEmpty());
}

// The simulator ends mid-run and is started again on its port: the reads in between
// fail as from a silent slave, and the run goes on by itself once the device is back.
void NetworkLineTest::deviceDropsAndComesBack()
{
    const QByteArray node = NodeSection("node_info1", "Level", "node=1\naddres=0\ncommand=3\nalarm_mode=2");
    LocalRead line("holding 0 = 250\n", kTcp);
    QVERIFY(line.Start(node));
    MainWindow& f = *line.form;
    const int port = line.sim.TcpPortNumber();
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    f.runPanel->startButton->click();
    f.station.Run().Tick().stop();
    QVERIFY(Tick(f));
    line.sim.Kill();
    QVERIFY(Tick(f));
    QVERIFY(Tick(f));
    SlaveSim back("holding 0 = 251\n", {"--tcp", QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY2(back.IsReady(), qPrintable(back.Error()));
    QVERIFY(Tick(f));
    QVERIFY(f.station.Running());
    const QStringList log = LogOf(f);
    QCOMPARE(log.size(), 8);
    QCOMPARE(log[1], QStringLiteral("Level:250           None alarm set      (#008000)"));
    for (int entry : {1, 2}) {
        QVERIFY2(log[2 * entry].startsWith("  ["), qPrintable(log[2 * entry]));
        QVERIFY2(log[2 * entry + 1].startsWith("Level:Read Failed"), qPrintable(log[2 * entry + 1]));
        QVERIFY(log[2 * entry + 1].endsWith("(#800000)"));
    }
    QCOMPARE(log[7], QStringLiteral("Level:251           None alarm set      (#008000)"));
    QCOMPARE(back.Log(), QStringList{"slave=1 fn=03 addr=0 count=1 ok"});
    QVERIFY(line.station.messages.isEmpty());
}

void NetworkLineTest::badAnswersInARun_data()
{
    QTest::addColumn<QString>("fault");
    for (const char* fault :
         {"noreply", "late 700", "exception 4", "wrongtid", "wrongunit", "wrongfunction", "short", "long", "close"})
        QTest::newRow(fault) << fault;
}

// Whatever the device's answer spoils, the read fails as on the serial line (its
// maroon entry, no value judged), and the next read is good once it answers well.
void NetworkLineTest::badAnswersInARun()
{
    QFETCH(QString, fault);
    const QByteArray node = NodeSection("node_info1", "Level",
                                        "node=1\naddres=0\ncommand=3\nalarm_mode=0\n"
                                        "data_mode=0\nlower_limit=100\nupper_limit=200");
    LocalRead line("holding 0 = 250\n", kTcp);
    QVERIFY(line.Start(node));
    MainWindow& f = *line.form;
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    f.runPanel->startButton->click();
    f.station.Run().Tick().stop();
    QVERIFY(line.sim.SetFault(fault));
    QVERIFY(Tick(f));
    QVERIFY(line.sim.SetFault("none"));
    // What a late answer leaves behind has come by the next visit.
    QTest::qWait(300);
    QVERIFY(Tick(f));
    const QStringList log = LogOf(f);
    QCOMPARE(log.size(), 4);
    QVERIFY2(log[1].startsWith("Level:Read Failed") && log[1].endsWith("(#800000)"), qPrintable(log[1]));
    QVERIFY2(log[3].startsWith("Level:250") && log[3].endsWith("(#ff0000)"), qPrintable(log[3]));
    QVERIFY(f.station.Running());
    QVERIFY(line.station.messages.isEmpty());
}

// A change of mode closes the connection and makes a new one, as it closes and opens the
// serial line again.
void NetworkLineTest::modeChangeMakesANewConnection()
{
    UserRead line(kTcp);
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QCOMPARE(line.sim.TcpConnections(), QStringLiteral("accepted=2 open=1"));
    f.modePanel->localReadButton->click();
    QVERIFY(WaitForLine(f));
    QVERIFY(f.runPanel->isVisible());
    QCOMPARE(line.sim.TcpConnections(), QStringLiteral("accepted=3 open=1"));
    QCOMPARE(ReadThroughLine(f, 1, 0), int(Holding(0)));
    QVERIFY(line.station.messages.isEmpty());
}

void NetworkLineTest::uploadModeRefused()
{
    UserRead line(kTcp);
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // In "User-defined read": refused, and that mode stays.
    f.modePanel->uploadButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(line.station.TakeMessages(), QStringList{"Upload server mode needs a serial port"});
    QVERIFY(!f.modePanel->uploadButton->isChecked());
    QVERIFY(f.modePanel->userReadButton->isChecked());
    QVERIFY(f.manualPanel->isVisible());
    QVERIFY(!f.serverPanel->isVisible());
    QCOMPARE(line.sim.TcpConnections(), QStringLiteral("accepted=2 open=1"));
    QCOMPARE(ReadThroughLine(f, 1, 0), int(Holding(0)));

    // With no mode chosen yet, none is chosen after.
    StationFixture station;
    station.WriteConfig(Settings(line.sim.TcpPort()).toUtf8());
    MainWindow& g = station.Start();
    g.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(g));
    QVERIFY(g.station.PortOpen());
    g.modePanel->uploadButton->click();
    QVERIFY(WaitForLine(g));
    QCOMPARE(station.TakeMessages(), QStringList{"Upload server mode needs a serial port"});
    for (QRadioButton* mode : {g.modePanel->localReadButton, g.modePanel->uploadButton, g.modePanel->userReadButton})
        QVERIFY(!mode->isChecked());
    QVERIFY(!g.serverPanel->isVisible() && !g.runPanel->isVisible() && !g.manualPanel->isVisible());
    QVERIFY(!g.station.Receiver().IsRunning());
}

QTEST_MAIN(NetworkLineTest)
#include "NetworkLine_test.moc"
