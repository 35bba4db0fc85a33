// "Open serial port" / "Close serial port" against the slave simulator.
#include "link/TComm.h"
#include "link/mbrtu.h"
#include "tests/support/SlaveSim.h"
#include "polling/TRichEdit.h"
#include "tests/support/Station.h"

#include <QTest>

namespace {

// Builds the whole configuration text. The settings argument replaces all four line keys at once:
// passing "parity=mark\n" leaves data_bit, baud and stop_bit out of the file. It has to end in a
// newline, because [n1] is appended straight after it.
QByteArray LineConfig(const QString& port, const QByteArray& settings = "data_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n")
{
    return "[form]\ncaption=Line test\nport=" + port.toUtf8() + "\n" + settings + "[n1]\nnode_name=A\nnode=1\n";
}

// Reads holding register 0 of slave 1 through the port the station holds.
int ReadOne(TForm1& form)
{
    return ReadThroughLine(form, 1, 0);
}

} // namespace

// Drives the form through BitBtn3, which opens the port on one click and closes it on the next.
// Each test builds its own simulator and Station, writes the configuration before Start(), and
// calls WaitForLine() after a click before it looks at the form or the messages.
class SerialPortButtonTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void openAndClose();
    void openWritesThePortKey();
    void openFails_data();
    void openFails();
    void portKeyWriteFails();
    void closeEndsEverything();
    void deviceVanishes();
};

// Qt Test runs this after every test and data row, also when a QVERIFY has left the test early, so
// a library port from 0 to 9 left open there does not reach the next one.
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
    // The simulator is still running here, so -1 can only come from the closed port and not from a
    // silent slave.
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
    // Index 0 is the simulator's path, the single entry given in serialPorts before Start(). It
    // takes the place of the COM3 that the file named.
    form.ComboBox1->setCurrentIndex(0);
    form.BitBtn3->click();
    WaitForLine(form);
    QVERIFY(form.PortOpen);
    // The key has to be rewritten in place: the section line and the caption still stand before
    // it, and the new path ends its line. What follows the port line is not compared.
    QVERIFY(station.ReadConfig().startsWith("[form]\ncaption=Line test\nport=" + sim.DevicePath().toUtf8() + "\n"));
    // The next start shows it.
    form.BitBtn3->click();
    WaitForLine(form);
    // Loading again on the same form stands in for a restart, so the combo box has to get its text
    // from the file just written.
    form.LoadConfig();
    QCOMPARE(form.ComboBox1->currentText(), sim.DevicePath());
}

void SerialPortButtonTest::openFails_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("message");
    const QByteArray good = "data_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n";
    // The name ends in a digit, so it passes the number check that stops /dev/ttyUSB below, and
    // the failure comes from opening the device.
    QTest::newRow("no such device") << "/nonexistent/ttyS7" << good << "Open the serial failure";
    // SIM is a marker that openFails() replaces with the simulator's path, since no simulator
    // exists yet while the rows are built.
    QTest::newRow("unknown parity") << "SIM" << QByteArray("parity=mark\n") << "Open the serial failure";
    QTest::newRow("empty parity") << "SIM" << QByteArray("parity=\"\"\n") << "Open the serial failure";
    // The message quotes B, the last character of the path: that one character is what gets
    // converted to the port number.
    QTest::newRow("port name without a digit") << "/dev/ttyUSB" << good << "'B' is not a valid integer value";
    QTest::newRow("baud rate as a word") << "SIM" << QByteArray("baud=fast\n") << "'fast' is not a valid integer value";
    // The text is converted as a whole, so 8N is refused and not read as 8.
    QTest::newRow("data bits not a number") << "SIM" << QByteArray("data_bit=8N\n") << "'8N' is not a valid integer value";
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
    // Taken before Start(), so the comparison further down covers both the start and the failed
    // click: neither may change the file.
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
    // Some rows load a bad baud rate, data size or parity into the form, so these are put right
    // along with the port. Stop bits need no repair, because no row gives a bad value for them.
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
    // The folder goes only after Start() has read the configuration, so opening has its settings
    // and just the write of the port key fails.
    QVERIFY(QDir(station.Folder() + "/config").removeRecursively());
    form.BitBtn3->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + form.ConfigPath});
    // Failing to save the port key is reported but does not undo the opening: the line stays held
    // and the read below gets its 7.
    QVERIFY(form.PortOpen);
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Close serial port"));
    QCOMPARE(ReadOne(form), 7);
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
    // Checking this mode starts Comm1 on the open port, which gives the close below a running
    // receiver to end.
    form.RadioButton4->setChecked(true);
    QVERIFY(WaitForLine(form));
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.Comm1->IsRunning());
    QVERIFY(form.GroupBox9->isVisible());
    // Both buttons and the timer are put into a busy state by hand. Without that, the checks after
    // the close could pass on values that had not changed since the start.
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
    // Held by pointer so that the simulator can be replaced in the middle of the test while the
    // station lives on.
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
    // The failed read has not released the port, so this click is a close. It has to work on a
    // dead device and, as the last check shows, without a message.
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
    // The new slave holds 4 where the old one held 3, so the value proves that the read went to
    // the new device.
    QCOMPARE(ReadOne(form), 4);
    QVERIFY(station.messages.isEmpty());
}

QTEST_MAIN(SerialPortButtonTest)
#include "SerialPortButton_test.moc"
