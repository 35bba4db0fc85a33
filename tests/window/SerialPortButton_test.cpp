// "Open serial port" / "Close serial port" against the slave simulator.
#include "link/LineThread.h"
#include "link/SerialReceiver.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"

#include "polling/LogColours.h"

#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// The log's lines from `first` on, each as "colour|text".
QStringList LogFrom(const MainWindow& form, int first)
{
    QStringList lines;
    for (int i = first; i < form.outputPanel->log->LineCount(); ++i)
        lines << form.outputPanel->log->LineColour(i).name() + "|" + form.outputPanel->log->Line(i);
    return lines;
}

// Counts the log's lines at the moment each box is shown.
struct BoxWatch {
    QStringList texts;
    // Entry i belongs to entry i of texts, since the handler appends to both for each box.
    QList<int> linesAtBox;
    void Attach(MainWindow& form)
    {
        // The handler holds this object's address and a reference to the form, so the watch must
        // stay in place and alive for as long as the form can show a box.
        form.dialogs.seams.message = [this, &form](const QString& text) {
            texts << text;
            linesAtBox << form.outputPanel->log->LineCount();
        };
    }
};

// Builds a config whose settings lie between the port key and the [n1] section, so they belong to
// [form]. Each setting has to end in a newline, or the [n1] header would run on from its value.
// Passing an empty array is not the same as leaving the argument out: the file then has no line
// settings at all.
QByteArray LineConfig(const QString& port,
                      const QByteArray& settings = "data_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n")
{
    return "[form]\ncaption=Line test\nport=" + port.toUtf8() + "\n" + settings + "[n1]\nnode_name=A\nnode=1\n";
}

// Reads holding register 0 of slave 1 through the port the station holds.
int ReadOne(MainWindow& form)
{
    // The tests expect the register's value here while the line works, and -1 once the port is
    // closed or the device is gone.
    return ReadThroughLine(form, 1, 0);
}

} // namespace

// Each test builds its own simulator and station, so nothing carries over between them or between
// data rows. Qt Test pairs a slot with the one of the same name plus _data and runs it once for
// each row.
class SerialPortButtonTest : public QObject {
    Q_OBJECT
private slots:
    void openAndClose();
    void openWritesThePortKey();
    void openFails_data();
    void openFails();
    void portKeyWriteFails();
    void openFailureReason_data();
    void openFailureReason();
    void closeEndsEverything();
    void deviceVanishes();
};

void SerialPortButtonTest::openAndClose()
{
    // Declared before the station and therefore destroyed after it, so the device still exists
    // while the station shuts down.
    SlaveSim sim("holding 0 = 1234\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    station.WriteConfig(LineConfig(sim.DevicePath()));
    MainWindow& form = station.Start();

    form.portPanel->openPortButton->click();

    // The device is opened on the line's own thread, so the click alone proves nothing; the checks
    // below hold only after this wait.
    WaitForLine(form);
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.station.PortOpen());
    QCOMPARE(form.station.PortNumber(), 1);
    QCOMPARE(form.portPanel->openPortButton->text(), QStringLiteral("Close serial port"));
    QVERIFY(!form.portPanel->portBox->isEnabled());
    for (QPushButton* button :
         {form.runPanel->startButton, form.manualPanel->blockReadButton, form.manualPanel->writeButton})
        QVERIFY(button->isEnabled());
    // A real read shows that the line carries data, beyond what the buttons and flags claim.
    QCOMPARE(ReadOne(form), 1234);

    form.portPanel->openPortButton->click();

    WaitForLine(form);
    QVERIFY(!form.station.PortOpen());
    QCOMPARE(form.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    QVERIFY(form.portPanel->portBox->isEnabled());
    // stopButton joins the list here: with the port closed there is nothing to start and nothing
    // to stop.
    for (QPushButton* button : {form.runPanel->startButton, form.manualPanel->blockReadButton,
                                form.manualPanel->writeButton, form.runPanel->stopButton})
        QVERIFY(!button->isEnabled());
    QCOMPARE(ReadOne(form), -1);
    QVERIFY(station.messages.isEmpty());
}

void SerialPortButtonTest::openWritesThePortKey()
{
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    // The port is chosen from the list; the file named another one.
    station.serialPorts = {sim.DevicePath()};
    // COM3 differs from the simulator's path, so the later check of the file can pass only if the
    // click rewrote the port key.
    station.WriteConfig(LineConfig("COM3"));
    MainWindow& form = station.Start();
    form.portPanel->portBox->setCurrentIndex(0);
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QVERIFY(form.station.PortOpen());
    // Comparing from the start of the file also shows that the caption and the order of the keys
    // survived the rewrite.
    QVERIFY(station.ReadConfig().startsWith("[form]\ncaption=Line test\nport=" + sim.DevicePath().toUtf8() + "\n"));
    // The next start shows it.
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    form.station.LoadConfig(form.station.ConfigPath());
    QCOMPARE(form.portPanel->portBox->currentText(), sim.DevicePath());
}

void SerialPortButtonTest::openFails_data()
{
    // SIM in this column is a placeholder. openFails replaces it with the simulator's path, which
    // is not known until the simulator runs.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("message");
    const QByteArray good = "data_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n";
    QTest::newRow("no such device") << "/nonexistent/ttyS7" << good << "Open the serial failure";
    // These settings replace the default text as a whole, so this file has a parity key but no
    // baud, data_bit or stop_bit key.
    QTest::newRow("unknown parity") << "SIM" << QByteArray("parity=mark\n") << "Open the serial failure";
    QTest::newRow("empty parity") << "SIM" << QByteArray("parity=\"\"\n") << "Open the serial failure";
    // The name ends in B, and the expected message quotes just that letter, not the whole name.
    // Text that fails to convert to a number gets its own message, unlike a device or parity that
    // is refused.
    QTest::newRow("port name without a digit") << "/dev/ttyUSB" << good << "'B' is not a valid integer value";
    QTest::newRow("baud rate as a word") << "SIM" << QByteArray("baud=fast\n") << "'fast' is not a valid integer value";
    QTest::newRow("data bits not a number")
        << "SIM" << QByteArray("data_bit=8N\n") << "'8N' is not a valid integer value";
}

void SerialPortButtonTest::openFails()
{
    QFETCH(QString, port);
    QFETCH(QByteArray, settings);
    QFETCH(QString, message);
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    station.WriteConfig(LineConfig(port == "SIM" ? sim.DevicePath() : port, settings));
    // Read before Start, so the comparison further down covers start-up as well as the failed
    // open: neither may alter the file.
    const QByteArray before = station.ReadConfig();
    MainWindow& form = station.Start();
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{message});
    QVERIFY(!form.station.PortOpen());
    QCOMPARE(form.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    QVERIFY(form.portPanel->portBox->isEnabled());
    // The first step has run all the same.
    QVERIFY(form.runPanel->startButton->isEnabled());
    QCOMPARE(station.ReadConfig(), before);
    // The window stays usable: with a good line it opens.
    SetComboText(form.portPanel->portBox, sim.DevicePath());
    // Puts right whatever the row spoiled. Stop bits are left out because no row gives them a bad
    // value.
    SetComboText(form.portPanel->baudBox, "19200");
    SetComboText(form.portPanel->dataBitsBox, "8");
    SetComboText(form.portPanel->parityBox, "none");
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QVERIFY(form.station.PortOpen());
}

void SerialPortButtonTest::portKeyWriteFails()
{
    SlaveSim sim("holding 0 = 7\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    station.WriteConfig(LineConfig(sim.DevicePath()));
    MainWindow& form = station.Start();
    // The folder goes only after Start has loaded the config from it, so the write of the port key
    // is the step that fails.
    QVERIFY(QDir(station.Folder() + "/config").removeRecursively());
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + form.station.ConfigPath()});
    QVERIFY(form.station.PortOpen());
    QCOMPARE(form.portPanel->openPortButton->text(), QStringLiteral("Close serial port"));
    // A name that cannot be stored must not cost the operator the line: the port stays open and
    // readable.
    QCOMPARE(ReadOne(form), 7);
    // The log says why, and that the port is open all the same.
    const QString line = form.outputPanel->log->Line(form.outputPanel->log->LineCount() - 1);
    QCOMPARE(line,
             form.station.ConfigPath() + ": the folder " + QFileInfo(form.station.ConfigPath()).absolutePath()
                 + " is missing; the serial port " + sim.DevicePath() + " is open, but its name is not stored");
    QCOMPARE(form.outputPanel->log->LineColour(form.outputPanel->log->LineCount() - 1), LogColour::Maroon);
}

// The box keeps its text; after it one maroon line says which device and why.
void SerialPortButtonTest::openFailureReason_data()
{
    // The cause is a key that openFailureReason compares to decide which fault to set up, so a new
    // row also needs a branch there.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason"); // after "<device path>: "
    QTest::newRow("no such device") << "missing"
                                    << "no such device (is the adapter plugged in?)";
    QTest::newRow("in use") << "locked"
                            << "in use by another program; close it and try again";
    QTest::newRow("permission") << "denied"
                                << "permission denied; add the user to the group dialout (sudo adduser $USER "
                                   "dialout), then log out and in again";
    QTest::newRow("line settings") << "baud"
                                   << "the device refuses the line settings (baud rate, data bits, parity, stop bits)";
}

void SerialPortButtonTest::openFailureReason()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const QString device = cause == "missing" ? QStringLiteral("/nonexistent/ttyS7") : sim.DevicePath();
    StationFixture station;
    // 12345 is a valid integer, so it gets past the conversion that rejects a word such as "fast",
    // and the failure comes from the line settings instead.
    station.WriteConfig(LineConfig(device, cause == "baud" ? QByteArray("baud=12345\n") : QByteArray()));
    MainWindow& form = station.Start();
    BoxWatch boxes;
    boxes.Attach(form);
    // Lines logged during start-up are counted out, so the checks below see only what the click
    // added.
    const int before = form.outputPanel->log->LineCount();

    int holder = -1;
    if (cause == "locked") {
        // Another program holds the line, as a terminal program or a second station would.
        holder = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(holder >= 0);
        // A flock lock belongs to the open file description, so it blocks a second open of the
        // device even within this process. LOCK_NB makes a lock that is already taken fail at once
        // instead of hanging the test.
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    // The file-system rights of the line's thread, which opens the device.
    auto rightsOfLine = [&form](uid_t user) {
        // On Linux setfsuid changes the calling thread only, so it has to run as a job on the
        // line's thread; called here it would not affect the open.
        form.station.Line().Post([user](std::unique_ptr<ModbusLine>&) -> LineThread::Done {
            ::setfsuid(user);
            return [] {};
        });
    };
    if (cause == "denied") {
        // Opened as a user outside the device's group: the line's thread takes the
        // file-system rights of "nobody" (root's override of them goes with it).
        if (::geteuid() != 0 && ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
            QSKIP("needs root, or a device this user may not open");
        // Without root this call changes nothing and reports no error, but the check above has
        // then made sure that the user's own rights already refuse the device.
        rightsOfLine(65534);
    }
    form.portPanel->openPortButton->click();
    if (cause == "denied")
        rightsOfLine(::geteuid());
    QVERIFY(WaitForLine(form));
    // The lock is released only after the wait, so it is held for the whole attempt to open.
    if (holder >= 0)
        ::close(holder);

    QVERIFY(!form.station.PortOpen());
    QCOMPARE(boxes.texts, QStringList{"Open the serial failure"});
    // The count at the moment of the box equals the count before the click, so the box comes first
    // and both log lines follow it.
    QCOMPARE(boxes.linesAtBox, QList<int>{before});
    const QStringList log = LogFrom(form, before);
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[0].startsWith(QColor(LogColour::Black).name() + "|  ["), qPrintable(log[0]));
    // For the missing device the text after the colour reads "/nonexistent/ttyS7: no such device
    // (is the adapter plugged in?)".
    QCOMPARE(log[1], QColor(LogColour::Maroon).name() + "|" + device + ": " + reason);
}

void SerialPortButtonTest::closeEndsEverything()
{
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    station.WriteConfig(LineConfig(sim.DevicePath()));
    MainWindow& form = station.Start();
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    form.modePanel->uploadButton->setChecked(true);
    QVERIFY(WaitForLine(form));
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.station.Receiver().IsRunning());
    QVERIFY(form.serverPanel->isVisible());
    // The buttons and the watchdog are set by hand to look like a live server connection, so no
    // server is needed to show that closing the port resets them.
    form.serverPanel->connectButton->setEnabled(false);
    form.serverPanel->disconnectButton->setEnabled(true);
    form.station.Upload().Watchdog().start();

    form.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(form));
    QVERIFY(!form.station.Receiver().IsRunning());
    QVERIFY(!form.station.Running());
    for (QRadioButton* mode :
         {form.modePanel->localReadButton, form.modePanel->uploadButton, form.modePanel->userReadButton})
        QVERIFY(!mode->isChecked());
    // The element type is spelled out so that the panels convert to QGroupBox*; a bare braced list
    // needs elements of one and the same type.
    for (QGroupBox* panel : std::initializer_list<QGroupBox*>{form.serverPanel, form.runPanel, form.manualPanel})
        QVERIFY(!panel->isVisible());
    QCOMPARE(form.serverPanel->serverStatusLabel->text(), QStringLiteral("Disconnect server connection"));
    QVERIFY(form.serverPanel->connectButton->isEnabled());
    QVERIFY(!form.serverPanel->disconnectButton->isEnabled());
    QVERIFY(!form.station.Upload().Watchdog().isActive());
    // The log stays shown as the last mode left it.
    QVERIFY(form.outputPanel->log->isVisible());
    QVERIFY(!form.outputPanel->blockList->isVisible());
    QVERIFY(station.messages.isEmpty());
}

void SerialPortButtonTest::deviceVanishes()
{
    // Held by pointer so that the test can put a second simulator in its place while the station
    // keeps running.
    auto sim = std::make_unique<SlaveSim>("holding 0 = 3\n");
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    StationFixture station;
    station.WriteConfig(LineConfig(sim->DevicePath()));
    MainWindow& form = station.Start();
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QCOMPARE(ReadOne(form), 3);
    sim->Kill();
    QCOMPARE(ReadOne(form), -1);
    // The failed read leaves the port open as far as the station knows, so this click closes it.
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QVERIFY(!form.station.PortOpen());
    QCOMPARE(form.portPanel->openPortButton->text(), QStringLiteral("Open serial port"));
    // A new device on the same name can be opened again.
    sim = std::make_unique<SlaveSim>("holding 0 = 4\n");
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    // The path is set again because the new simulator may have been given another one.
    SetComboText(form.portPanel->portBox, sim->DevicePath());
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QCOMPARE(ReadOne(form), 4);
    // Covers the whole test: neither the lost device nor closing its port may bring up a box.
    QVERIFY(station.messages.isEmpty());
}

QTEST_MAIN(SerialPortButtonTest)
#include "SerialPortButton_test.moc"
