// The three operating modes: who uses the serial line, which panels show, and what a
// change of mode ends.
#include "link/SerialReceiver.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The line settings shown differ from the upload mode's fixed 19200 8N1.
QByteArray ModeConfig(const QString& port)
{
    return "[form]\ncaption=Modes\nport=" + port.toUtf8()
        + "\ndata_bit=7\nbaud=9600\nstop_bit=2\nparity=even\n[n1]\nnode_name=A\nnode=1\n";
}

QRadioButton* ModeButton(MainWindow& form, const QString& mode)
{
    return mode == "local" ? form.modePanel->localReadButton
        : mode == "upload" ? form.modePanel->uploadButton
                           : form.modePanel->userReadButton;
}

// Selects a mode as the operator does; returns when the mode has been taken.
void Choose(MainWindow& form, const QString& mode)
{
    QRadioButton* button = ModeButton(form, mode);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    WaitForLine(form);
}

// The speed and stop bits the line is set to, as "9600 2"; a pseudo-terminal keeps no
// data bits or parity of its own.
QString TermiosSettings(const QString& device)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("cannot open");
    termios tio{};
    const bool got = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (!got)
        return QStringLiteral("no settings");
    const speed_t speed = cfgetospeed(&tio);
    const QString baud = speed == B19200 ? "19200" : speed == B9600 ? "9600" : QString::number(int(speed));
    return baud + ((tio.c_cflag & CSTOPB) ? " 2" : " 1");
}

// A station whose port is open on the simulator's line.
struct OpenLine {
    SlaveSim sim;
    StationFixture station;
    MainWindow* form = nullptr;

    explicit OpenLine(const QString& map = {}) : sim(map) {}
    bool Open()
    {
        if (!sim.IsReady())
            return false;
        station.WriteConfig(ModeConfig(sim.DevicePath()));
        form = &station.Start();
        form->portPanel->openPortButton->click();
        WaitForLine(*form);
        return form->station.PortOpen();
    }
};

bool LibraryHoldsTheLine(MainWindow& form)
{
    return ReadThroughLine(form, 1, 0) != -1;
}

} // namespace

class ModesTest : public QObject {
    Q_OBJECT
private slots:
    void portClosed_data();
    void portClosed();
    void switching_data();
    void switching();
    void sameModeAgainChangesNothing();
    void modeChangeEndsARun();
    void uploadModeHearsTheLine();
    void serialComponentCannotStart();
};

void ModesTest::portClosed_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("local") << "local";
    QTest::newRow("upload") << "upload";
    QTest::newRow("user") << "user";
}

void ModesTest::portClosed()
{
    QFETCH(QString, mode);
    StationFixture station;
    station.WriteConfig(ModeConfig("COM1"));
    MainWindow& form = station.Start();
    Choose(form, mode);
    QCOMPARE(station.TakeMessages(), QStringList{"Plese Open serial port"});
    for (QRadioButton* button :
         {form.modePanel->localReadButton, form.modePanel->uploadButton, form.modePanel->userReadButton})
        QVERIFY(!button->isChecked());
    for (QGroupBox* panel : std::initializer_list<QGroupBox*>{form.serverPanel, form.runPanel, form.manualPanel})
        QVERIFY(!panel->isVisible());
    QCOMPARE(form.serverPanel->serverStatusLabel->text(), QStringLiteral("The server is not connected"));
    QVERIFY(!form.station.Receiver().IsRunning());
}

void ModesTest::switching_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const char* from : {"none", "local", "upload", "user"})
        for (const char* to : {"local", "upload", "user"})
            if (QByteArray(from) != to)
                QTest::newRow(QByteArray(from) + " to " + to) << from << to;
}

void ModesTest::switching()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    OpenLine line("holding 0 = 5\n");
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& form = *line.form;
    if (from != "none")
        Choose(form, from);
    form.serverPanel->serverStatusLabel->setText("before");
    Choose(form, to);
    QVERIFY(line.station.messages.isEmpty());
    QVERIFY(ModeButton(form, to)->isChecked());
    QVERIFY(form.station.PortOpen());

    QCOMPARE(form.runPanel->isVisible(), to == "local");
    QCOMPARE(form.serverPanel->isVisible(), to == "upload");
    QCOMPARE(form.manualPanel->isVisible(), to == "user");
    QCOMPARE(form.outputPanel->blockList->isVisible(), to == "user");
    QCOMPARE(form.outputPanel->log->isVisible(), to != "user");
    QCOMPARE(form.serverPanel->serverStatusLabel->text(), QStringLiteral("Disconnect server connection"));

    // One user of the line at a time, at the settings shown or at 19200 8N1.
    QCOMPARE(TermiosSettings(line.sim.DevicePath()),
             to == "upload" ? QStringLiteral("19200 1") : QStringLiteral("9600 2"));
    QCOMPARE(form.station.Receiver().IsRunning(), to == "upload");
    QCOMPARE(LibraryHoldsTheLine(form), to != "upload");
    if (to == "upload") {
        QCOMPARE(form.station.Receiver().BaudRate, 19200);
        QCOMPARE(form.station.Receiver().ByteSize, QSerialPort::Data8);
        QCOMPARE(form.station.Receiver().Parity, QSerialPort::NoParity);
        QCOMPARE(form.station.Receiver().StopBits, QSerialPort::OneStop);
        QCOMPARE(form.station.Receiver().PortName, line.sim.DevicePath());
    }
}

void ModesTest::sameModeAgainChangesNothing()
{
    OpenLine line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& form = *line.form;
    Choose(form, "upload");
    QVERIFY(form.station.Receiver().IsRunning());
    // A run that has begun, its ticks held.
    form.station.Run().Start({0, 0, 0});
    form.station.Run().Tick().stop();
    form.serverPanel->serverStatusLabel->setText("The server connection is normal");
    QSignalSpy received(&form.station.Receiver(), &SerialReceiver::OnReceiveData);
    QVERIFY(line.sim.Push("\x01\x02"));
    Choose(form, "upload");
    // The component kept listening: the bytes pushed before arrive.
    QVERIFY(received.wait(3000));
    QCOMPARE(received.first().first().toByteArray(), QByteArray("\x01\x02"));
    QVERIFY(form.station.Running());
    QCOMPARE(form.serverPanel->serverStatusLabel->text(), QStringLiteral("The server connection is normal"));
    QVERIFY(form.modePanel->uploadButton->isChecked());
    form.station.StopRun();
}

void ModesTest::modeChangeEndsARun()
{
    OpenLine line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& form = *line.form;
    Choose(form, "local");
    // A run in progress, as "Start" leaves the window.
    form.runPanel->startButton->click();
    QVERIFY(form.station.Running());
    QVERIFY(!form.runPanel->startButton->isEnabled());
    QVERIFY(form.station.Run().Tick().isActive());
    Choose(form, "user");
    QVERIFY(!form.station.Running());
    QVERIFY(!form.station.Run().Tick().isActive());
    QVERIFY(form.runPanel->startButton->isEnabled());
    QVERIFY(!form.runPanel->stopButton->isEnabled());
    QVERIFY(form.portPanel->openPortButton->isEnabled());
}

void ModesTest::uploadModeHearsTheLine()
{
    OpenLine line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& form = *line.form;
    Choose(form, "upload");
    QSignalSpy received(&form.station.Receiver(), &SerialReceiver::OnReceiveData);
    QVERIFY(line.sim.Push(QByteArray::fromHex("AA5500000100070001002C01806C55AA")));
    QVERIFY(received.wait(3000));
    QCOMPARE(received.first().first().toByteArray(), QByteArray::fromHex("AA5500000100070001002C01806C55AA"));
    // Back to a library mode: the component lets go of the line.
    Choose(form, "local");
    QVERIFY(!form.station.Receiver().IsRunning());
    QVERIFY(LibraryHoldsTheLine(form));
}

void ModesTest::serialComponentCannotStart()
{
    OpenLine line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& form = *line.form;
    Choose(form, "local");
    // A load while the port is open has put another port name into the window.
    SetComboText(form.portPanel->portBox, "/nonexistent/ttyS5");
    Choose(form, "upload");
    QCOMPARE(line.station.TakeMessages(), QStringList{"Error opening serial port"});
    QVERIFY(form.modePanel->uploadButton->isChecked());
    // The panels of the previous mode stay; the new port number is closed.
    QVERIFY(form.runPanel->isVisible());
    QVERIFY(!form.serverPanel->isVisible());
    QCOMPARE(form.station.PortNumber(), 5);
    QVERIFY(!form.station.Receiver().IsRunning());
    QVERIFY(form.station.PortOpen());
}

QTEST_MAIN(ModesTest)
#include "Modes_test.moc"
