// "Open serial port" / "Close serial port" against the slave simulator.
#include "link/LineThread.h"
#include "link/SerialReceiver.h"
#include "link/mbrtu.h"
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
QStringList LogFrom(const TForm1& form, int first)
{
    QStringList lines;
    for (int i = first; i < form.RichEdit1->LineCount(); ++i)
        lines << form.RichEdit1->LineColour(i).name() + "|" + form.RichEdit1->Line(i);
    return lines;
}

// Counts the log's lines at the moment each box is shown.
struct BoxWatch {
    QStringList texts;
    QList<int> linesAtBox;
    void Attach(TForm1& form)
    {
        form.seams.message = [this, &form](const QString& text) {
            texts << text;
            linesAtBox << form.RichEdit1->LineCount();
        };
    }
};

QByteArray LineConfig(const QString& port,
                      const QByteArray& settings = "data_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n")
{
    return "[form]\ncaption=Line test\nport=" + port.toUtf8() + "\n" + settings + "[n1]\nnode_name=A\nnode=1\n";
}

// Reads holding register 0 of slave 1 through the port the station holds.
int ReadOne(TForm1& form)
{
    return ReadThroughLine(form, 1, 0);
}

} // namespace

class SerialPortButtonTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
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

void SerialPortButtonTest::cleanup()
{
    for (int port = 0; port < 10; ++port)
        mbrtuComClose(port);
}

void SerialPortButtonTest::openAndClose()
{
    SlaveSim sim("holding 0 = 1234\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Station station;
    station.WriteConfig(LineConfig(sim.DevicePath()));
    TForm1& form = station.Start();

    form.BitBtn3->click();

    WaitForLine(form);
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.PortOpen);
    QCOMPARE(form.PortNumber, 1);
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Close serial port"));
    QVERIFY(!form.ComboBox1->isEnabled());
    for (QPushButton* button : {form.BitBtn2, form.BitBtn1, form.BitBtn6})
        QVERIFY(button->isEnabled());
    QCOMPARE(ReadOne(form), 1234);

    form.BitBtn3->click();

    WaitForLine(form);
    QVERIFY(!form.PortOpen);
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Open serial port"));
    QVERIFY(form.ComboBox1->isEnabled());
    for (QPushButton* button : {form.BitBtn2, form.BitBtn1, form.BitBtn6, form.BitBtn4})
        QVERIFY(!button->isEnabled());
    QCOMPARE(ReadOne(form), -1);
    QVERIFY(station.messages.isEmpty());
}

void SerialPortButtonTest::openWritesThePortKey()
{
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Station station;
    // The port is chosen from the list; the file named another one.
    station.serialPorts = {sim.DevicePath()};
    station.WriteConfig(LineConfig("COM3"));
    TForm1& form = station.Start();
    form.ComboBox1->setCurrentIndex(0);
    form.BitBtn3->click();
    WaitForLine(form);
    QVERIFY(form.PortOpen);
    QVERIFY(station.ReadConfig().startsWith("[form]\ncaption=Line test\nport=" + sim.DevicePath().toUtf8() + "\n"));
    // The next start shows it.
    form.BitBtn3->click();
    WaitForLine(form);
    form.LoadConfig();
    QCOMPARE(form.ComboBox1->currentText(), sim.DevicePath());
}

void SerialPortButtonTest::openFails_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("message");
    const QByteArray good = "data_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n";
    QTest::newRow("no such device") << "/nonexistent/ttyS7" << good << "Open the serial failure";
    QTest::newRow("unknown parity") << "SIM" << QByteArray("parity=mark\n") << "Open the serial failure";
    QTest::newRow("empty parity") << "SIM" << QByteArray("parity=\"\"\n") << "Open the serial failure";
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
    Station station;
    station.WriteConfig(LineConfig(port == "SIM" ? sim.DevicePath() : port, settings));
    const QByteArray before = station.ReadConfig();
    TForm1& form = station.Start();
    form.BitBtn3->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{message});
    QVERIFY(!form.PortOpen);
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Open serial port"));
    QVERIFY(form.ComboBox1->isEnabled());
    // The first step has run all the same.
    QVERIFY(form.BitBtn2->isEnabled());
    QCOMPARE(station.ReadConfig(), before);
    // The window stays usable: with a good line it opens.
    SetComboText(form.ComboBox1, sim.DevicePath());
    SetComboText(form.ComboBox2, "19200");
    SetComboText(form.ComboBox3, "8");
    SetComboText(form.ComboBox4, "none");
    form.BitBtn3->click();
    WaitForLine(form);
    QVERIFY(form.PortOpen);
}

void SerialPortButtonTest::portKeyWriteFails()
{
    SlaveSim sim("holding 0 = 7\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Station station;
    station.WriteConfig(LineConfig(sim.DevicePath()));
    TForm1& form = station.Start();
    QVERIFY(QDir(station.Folder() + "/config").removeRecursively());
    form.BitBtn3->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + form.ConfigPath});
    QVERIFY(form.PortOpen);
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Close serial port"));
    QCOMPARE(ReadOne(form), 7);
    // The log says why, and that the port is open all the same.
    const QString line = form.RichEdit1->Line(form.RichEdit1->LineCount() - 1);
    QCOMPARE(line,
             form.ConfigPath + ": the folder " + QFileInfo(form.ConfigPath).absolutePath()
                 + " is missing; the serial port " + sim.DevicePath() + " is open, but its name is not stored");
    QCOMPARE(form.RichEdit1->LineColour(form.RichEdit1->LineCount() - 1), LogColour::Maroon);
}

// The box keeps its text; after it one maroon line says which device and why.
void SerialPortButtonTest::openFailureReason_data()
{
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
    Station station;
    station.WriteConfig(LineConfig(device, cause == "baud" ? QByteArray("baud=12345\n") : QByteArray()));
    TForm1& form = station.Start();
    BoxWatch boxes;
    boxes.Attach(form);
    const int before = form.RichEdit1->LineCount();

    int holder = -1;
    if (cause == "locked") {
        // Another program holds the line, as a terminal program or a second station would.
        holder = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    // The file-system rights of the line's thread, which opens the device.
    auto rightsOfLine = [&form](uid_t user) {
        form.Line->Post([user](std::unique_ptr<ModbusLine>&) -> LineThread::Done {
            ::setfsuid(user);
            return [] {};
        });
    };
    if (cause == "denied") {
        // Opened as a user outside the device's group: the line's thread takes the
        // file-system rights of "nobody" (root's override of them goes with it).
        if (::geteuid() != 0 && ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
            QSKIP("needs root, or a device this user may not open");
        rightsOfLine(65534);
    }
    form.BitBtn3->click();
    if (cause == "denied")
        rightsOfLine(::geteuid());
    QVERIFY(WaitForLine(form));
    if (holder >= 0)
        ::close(holder);

    QVERIFY(!form.PortOpen);
    QCOMPARE(boxes.texts, QStringList{"Open the serial failure"});
    QCOMPARE(boxes.linesAtBox, QList<int>{before});
    const QStringList log = LogFrom(form, before);
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[0].startsWith(QColor(LogColour::Black).name() + "|  ["), qPrintable(log[0]));
    QCOMPARE(log[1], QColor(LogColour::Maroon).name() + "|" + device + ": " + reason);
}

void SerialPortButtonTest::closeEndsEverything()
{
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Station station;
    station.WriteConfig(LineConfig(sim.DevicePath()));
    TForm1& form = station.Start();
    form.BitBtn3->click();
    WaitForLine(form);
    form.RadioButton4->setChecked(true);
    QVERIFY(WaitForLine(form));
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.Comm1->IsRunning());
    QVERIFY(form.GroupBox9->isVisible());
    form.Button1->setEnabled(false);
    form.Button3->setEnabled(true);
    form.Timer5->start();

    form.BitBtn3->click();
    QVERIFY(WaitForLine(form));
    QVERIFY(!form.Comm1->IsRunning());
    QVERIFY(!form.Running);
    for (QRadioButton* mode : {form.RadioButton3, form.RadioButton4, form.RadioButton5})
        QVERIFY(!mode->isChecked());
    for (QGroupBox* panel : {form.GroupBox9, form.GroupBox4, form.GroupBox2})
        QVERIFY(!panel->isVisible());
    QCOMPARE(form.label27->text(), QStringLiteral("Disconnect server connection"));
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.Button3->isEnabled());
    QVERIFY(!form.Timer5->isActive());
    // The log stays shown as the last mode left it.
    QVERIFY(form.RichEdit1->isVisible());
    QVERIFY(!form.ListBox1->isVisible());
    QVERIFY(station.messages.isEmpty());
}

void SerialPortButtonTest::deviceVanishes()
{
    auto sim = std::make_unique<SlaveSim>("holding 0 = 3\n");
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    Station station;
    station.WriteConfig(LineConfig(sim->DevicePath()));
    TForm1& form = station.Start();
    form.BitBtn3->click();
    WaitForLine(form);
    QCOMPARE(ReadOne(form), 3);
    sim->Kill();
    QCOMPARE(ReadOne(form), -1);
    form.BitBtn3->click();
    WaitForLine(form);
    QVERIFY(!form.PortOpen);
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Open serial port"));
    // A new device on the same name can be opened again.
    sim = std::make_unique<SlaveSim>("holding 0 = 4\n");
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    SetComboText(form.ComboBox1, sim->DevicePath());
    form.BitBtn3->click();
    WaitForLine(form);
    QCOMPARE(ReadOne(form), 4);
    QVERIFY(station.messages.isEmpty());
}

QTEST_MAIN(SerialPortButtonTest)
#include "SerialPortButton_test.moc"
