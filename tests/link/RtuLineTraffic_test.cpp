// The serial line against the slave simulator over a pseudo-terminal pair: line
// settings, the requests that go out and the values that come back, refused arguments,
// faults, the lock on the device, a device that vanishes, and two lines that share
// nothing.
#include "base/StationError.h"
#include "link/RtuLine.h"
#include "link/SerialReceiver.h"
#include "tests/support/SlaveSim.h"

#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Drives RtuLine end to end against a simulated Modbus slave and checks both sides: the LineResult
// the caller gets and the simulator's log of the requests that reached it. Before each test row
// init starts a new simulator loaded with MapText, and cleanup drops it, so registers, faults and
// log entries do not carry over. A test usually opens a line through Opened, sets a fault or map
// entry if it needs one, reads or writes, then compares values, failure and log. The expected
// values come from the same HoldingValue and InputValue functions that built the map.
Q_DECLARE_METATYPE(LineFailure)

namespace {

// Generous enough for a loaded machine; a hang would take far longer.
constexpr qint64 kFailBoundMs = 3000;

// Register 150 gives 10150, so a value names its register. Register 200 is the exception: 0xFFFF
// shows that a value with every bit set comes through unsigned.
quint16 HoldingValue(int reg)
{
    return reg == 200 ? 0xFFFF : quint16(10000 + reg);
}

// Input values start 30000 above holding values, so a read that used the wrong function code shows
// at once. Register 201 holds 0x8000, where a signed conversion would turn negative.
quint16 InputValue(int reg)
{
    return reg == 201 ? 0x8000 : quint16(40000 + reg);
}

// Registers 100 to 346 hold distinct values, so a misplaced part of a split read shows.
QString MapText()
{
    QString text;
    // 247 registers are two requests' worth: 125, the most one Modbus read may ask for, and 122
    // more.
    for (int r = 100; r < 100 + 247; ++r)
        text += QStringLiteral("holding %1 = %2\ninput %1 = %3\n").arg(r).arg(HoldingValue(r)).arg(InputValue(r));
    return text;
}

// Fields not set here, such as baud, data bits, stop bits and time-out, keep the defaults of
// RtuSettings; tests change them on the returned copy.
RtuSettings Settings(const QString& path, const QByteArray& parity = "n")
{
    RtuSettings settings;
    settings.portNumber = 1;
    settings.devicePath = path;
    settings.parity = parity;
    return settings;
}

// A line on `path` at 19200 8N1 (or the parity given), opened; without the turnaround
// pause, which only turnaroundPauseKeepsWorking needs.
std::unique_ptr<RtuLine> Opened(const QString& path, const QByteArray& parity = "n",
                                std::chrono::milliseconds pause = std::chrono::milliseconds(0))
{
    auto line = std::make_unique<RtuLine>(Settings(path, parity), pause);
    QString reason;
    // A failed open only warns, and the line is returned all the same. The test then fails at its
    // own check, since reads on a line that is not open report NotOpen.
    if (!line->Open(reason))
        qWarning("open %s: %s", qPrintable(path), qPrintable(reason));
    return line;
}

// The single value of a good one-register read, or -1.
int ValueOf(const LineResult& result)
{
    // Register values run from 0 to 65535, so -1 cannot be mistaken for one.
    return result.Ok() && result.values.size() == 1 ? int(result.values.front()) : -1;
}

// A refused call still leaves one entry in requests, which carries the failure. That entry alone
// does not prove silence on the line, so callers also compare the simulator's log.
bool NotSent(const LineResult& result)
{
    return result.requests.size() == 1 && FailureText(result.Failure()) == QStringLiteral("other (not sent)");
}

} // namespace

class RtuLineTrafficTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openReadClose();
    void lineSettings_data();
    void lineSettings();
    void reads_data();
    void reads();
    void splitReadFailsWhenAPartFails();
    void badReadArguments_data();
    void badReadArguments();
    void write06();
    void badWriteValues_data();
    void badWriteValues();
    void severalSlaves();
    void faults_data();
    void faults();
    void lateReplyIsNotTakenForTheNextRequest();
    void missingDevice();
    void heldByAnotherOpener();
    void reopeningAnOpenLine();
    void deviceVanishes();
    void turnaroundPauseKeepsWorking();
    void twoLinesKeepTheirOwnTimeouts();

private:
    std::unique_ptr<SlaveSim> sim_;
};

void RtuLineTrafficTest::init()
{
    // Runs before every data row, not just once per slot. If the check below fails, Qt Test skips
    // the row instead of running it without a slave.
    sim_ = std::make_unique<SlaveSim>(MapText());
    QVERIFY2(sim_->IsReady(), qPrintable(sim_->Error()));
}

void RtuLineTrafficTest::cleanup()
{
    sim_.reset();
}

void RtuLineTrafficTest::openReadClose()
{
    const auto line = Opened(sim_->DevicePath());
    QVERIFY(line->IsOpen());
    QCOMPARE(ValueOf(line->Read(3, 1, 150, 1)), 10150);
    QCOMPARE(sim_->Log(), QStringList{"slave=1 fn=03 addr=150 count=1 ok"});

    line->Close();
    QVERIFY(!line->IsOpen());
    QCOMPARE(line->Read(3, 1, 150, 1).Failure().failure, LineFailure::NotOpen);
    QCOMPARE(line->Write(1, 150, 1).Failure().failure, LineFailure::NotOpen);
    line->Close(); // not open: nothing happens
    RtuLine never(Settings(sim_->DevicePath()));
    never.Close();                   // never opened: nothing happens
    QCOMPARE(sim_->Log().size(), 1); // nothing went out after the close

    QString reason;
    // Reopens the same object on the same device, which would be refused if Close had kept the
    // lock.
    QVERIFY2(line->Open(reason), qPrintable(reason)); // the lock was released
}

void RtuLineTrafficTest::lineSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<QByteArray>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<bool>("opens");
    QTest::newRow("n") << 19200 << 8 << QByteArray("n") << 1 << true;
    QTest::newRow("N") << 19200 << 8 << QByteArray("N") << 1 << true;
    QTest::newRow("o") << 9600 << 8 << QByteArray("o") << 1 << true;
    // A pseudo-terminal has no bit framing, so whole bytes still pass with 7 data bits and the
    // read can succeed.
    QTest::newRow("E") << 115200 << 7 << QByteArray("E") << 2 << true;
    // Only the first character of the parity counts, in either case: "None" is taken as 'N'.
    QTest::newRow("first char of None") << 19200 << 8 << QByteArray("None") << 1 << true;
    QTest::newRow("x") << 19200 << 8 << QByteArray("x") << 1 << false;
    QTest::newRow("m") << 19200 << 8 << QByteArray("m") << 1 << false;
    QTest::newRow("empty") << 19200 << 8 << QByteArray("") << 1 << false;
    QTest::newRow("9 data bits") << 19200 << 9 << QByteArray("n") << 1 << false;
    QTest::newRow("3 stop bits") << 19200 << 8 << QByteArray("n") << 3 << false;
    QTest::newRow("unknown baud") << 19201 << 8 << QByteArray("n") << 1 << false;
    QTest::newRow("zero baud") << 0 << 8 << QByteArray("n") << 1 << false;
}

void RtuLineTrafficTest::lineSettings()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(QByteArray, parity);
    QFETCH(int, stopBits);
    QFETCH(bool, opens);
    RtuSettings settings = Settings(sim_->DevicePath(), parity);
    settings.portNumber = 2;
    settings.baud = baud;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    RtuLine line(settings);
    QString reason;
    QCOMPARE(line.Open(reason), opens);
    QCOMPARE(line.IsOpen(), opens);
    // Refused settings are refused before the device is tried.
    QCOMPARE(line.OpenError(), opens ? 0 : EINVAL);
    // Reading after a refused Open shows that the refusal left no half-open line behind.
    const LineResult result = line.Read(3, 1, 100, 1);
    QCOMPARE(result.Ok(), opens);
    if (opens)
        QCOMPARE(ValueOf(result), 10100);
    else
        QCOMPARE(result.Failure().failure, LineFailure::NotOpen);
}

void RtuLineTrafficTest::reads_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("requests");
    // The counts sit on both sides of the 125-register limit: 125 fits in one request, 126 becomes
    // 125 + 1 with the second part starting at 100 + 125 = 225, and 247 becomes 125 + 122.
    for (int f : {3, 4}) {
        const QString fn = QStringLiteral("slave=1 fn=0%1 ").arg(f);
        QTest::addRow("%02d x1", f) << f << 1 << QStringList{fn + "addr=100 count=1 ok"};
        QTest::addRow("%02d x125", f) << f << 125 << QStringList{fn + "addr=100 count=125 ok"};
        QTest::addRow("%02d x126", f) << f << 126
                                      << QStringList{fn + "addr=100 count=125 ok", fn + "addr=225 count=1 ok"};
        QTest::addRow("%02d x247", f) << f << 247
                                      << QStringList{fn + "addr=100 count=125 ok", fn + "addr=225 count=122 ok"};
    }
}

void RtuLineTrafficTest::reads()
{
    QFETCH(int, function);
    QFETCH(int, count);
    QFETCH(QStringList, requests);
    const auto line = Opened(sim_->DevicePath());
    const LineResult result = line->Read(function, 1, 100, count);
    QVERIFY(result.Ok());
    QCOMPARE(result.requests.size(), size_t(requests.size()));
    // Exactly the registers asked for, in order, the high values (0xFFFF, 0x8000) whole.
    QCOMPARE(result.values.size(), size_t(count));
    // Index k stands for register 100 + k, so k = 100 meets the 0xFFFF of holding register 200 and
    // k = 101 the 0x8000 of input register 201.
    for (int k = 0; k < count; ++k)
        QCOMPARE(result.values[size_t(k)], function == 3 ? HoldingValue(100 + k) : InputValue(100 + k));
    // Comparing the whole log also catches a repeated or extra request, which the values alone
    // would not show.
    QCOMPARE(sim_->Log(), requests);
}

void RtuLineTrafficTest::splitReadFailsWhenAPartFails()
{
    // The device has holding registers 0 to 224 only: the second request is refused.
    QVERIFY(sim_->SetMap("holding size 225"));
    const auto line = Opened(sim_->DevicePath());
    // The first part covers 100 to 224 and just fits the map; the second asks for 225, one past
    // its end.
    const LineResult result = line->Read(3, 1, 100, 126);
    QVERIFY(!result.Ok());
    // A split read gives all or nothing: the 125 values already received are not handed out.
    QVERIFY(result.values.empty());
    QCOMPARE(result.requests.size(), size_t(2));
    // Exception 2 is Modbus's illegal data address, and it comes from the second request although
    // the first went well.
    QCOMPARE(result.Failure().exception, 2);
    QCOMPARE(sim_->Log(),
             (QStringList{"slave=1 fn=03 addr=100 count=125 ok", "slave=1 fn=03 addr=225 count=1 exception 2"}));
}

void RtuLineTrafficTest::badReadArguments_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::newRow("count 0") << 0 << 0;
    QTest::newRow("count -1") << 0 << -1;
    QTest::newRow("start -1") << -1 << 1;
    // Each number is in range by itself, but 65535 + 2 - 1 = 65536 no longer fits a 16-bit
    // register address.
    QTest::newRow("past register 65535") << 65535 << 2;
    QTest::newRow("start 65536") << 65536 << 1;
}

void RtuLineTrafficTest::badReadArguments()
{
    QFETCH(int, start);
    QFETCH(int, count);
    const auto line = Opened(sim_->DevicePath());
    // The line is open here, so the refusal comes from the arguments and not from NotOpen.
    QVERIFY(NotSent(line->Read(3, 1, start, count)));
    QVERIFY(NotSent(line->Read(4, 1, start, count)));
    QCOMPARE(sim_->Log(), QStringList{});
    // Must follow the log check, because this request does go out. It also shows that the refused
    // calls left the line usable.
    QVERIFY(line->Read(3, 1, 65535, 1).Ok()); // the last register is fine
}

void RtuLineTrafficTest::write06()
{
    const auto line = Opened(sim_->DevicePath());
    QVERIFY(line->Write(1, 7, 4321).Ok());
    QVERIFY(line->Write(1, 8, 65535).Ok());
    // One read over both registers shows that each write landed at its own address and that 65535
    // came back whole.
    const LineResult read = line->Read(3, 1, 7, 2);
    QVERIFY(read.Ok());
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(read.values, (std::vector<quint16>{4321, 65535}));
    QCOMPARE(sim_->Log(),
             (QStringList{"slave=1 fn=06 addr=7 value=4321 ok", "slave=1 fn=06 addr=8 value=65535 ok",
                          "slave=1 fn=03 addr=7 count=2 ok"}));
}

void RtuLineTrafficTest::badWriteValues_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::newRow("value -1") << 7 << -1;
    // Cut to 16 bits, 65536 would become 0 and -1 would become 65535, so a missing check would
    // write a wrong but valid value.
    QTest::newRow("value 65536") << 7 << 65536;
    QTest::newRow("register -1") << -1 << 1;
    QTest::newRow("register 65536") << 65536 << 1;
}

void RtuLineTrafficTest::badWriteValues()
{
    QFETCH(int, reg);
    QFETCH(int, value);
    const auto line = Opened(sim_->DevicePath());
    QVERIFY(NotSent(line->Write(1, reg, value)));
    QCOMPARE(sim_->Log(), QStringList{});
}

void RtuLineTrafficTest::severalSlaves()
{
    // Uses its own simulator next to the one from init. Both slaves hold register 10 with
    // different values, so the value read tells which of them answered.
    SlaveSim sim("slave 2 holding 10 = 222\nslave 3 holding 10 = 333\n", {"--slave", "2", "--slave", "3"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const auto line = Opened(sim.DevicePath());
    // The arguments are function, slave, first register and count. Slave 3 is asked before slave
    // 2, so the order cannot hide a mix-up.
    QCOMPARE(ValueOf(line->Read(3, 3, 10, 1)), 333);
    QCOMPARE(ValueOf(line->Read(3, 2, 10, 1)), 222);
    // Nobody answers for slave 1.
    QCOMPARE(line->Read(3, 1, 10, 1).Failure().failure, LineFailure::NoAnswer);
    // No such address in Modbus: refused before it goes out.
    QVERIFY(NotSent(line->Read(3, 248, 10, 1)));
    // The request to slave 1 did reach the line and is logged as ignored, while the one to address
    // 248 leaves no entry.
    QCOMPARE(sim.Log(),
             (QStringList{"slave=3 fn=03 addr=10 count=1 ok", "slave=2 fn=03 addr=10 count=1 ok",
                          "slave=1 fn=03 addr=10 count=1 ignored"}));
}

void RtuLineTrafficTest::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("failure");
    // Each entry pairs the command given to the simulator with the end of its log line and the
    // failure text the line should report. The two can differ: for "late 1500" the simulator logs
    // ok, yet the caller sees no answer.
    const struct {
        const char* name;
        const char* fault;
        const char* outcome;
        const char* failure;
    } faults[] = {{"no reply", "noreply", "noreply", "no answer"},
                  {"late reply", "late 1500", "ok late 1500", "no answer"},
                  {"exception", "exception 4", "exception 4", "exception 4 (server device failure)"},
                  {"wrong CRC", "badcrc", "ok badcrc", "CRC error"},
                  {"fault of this slave", "1 noreply", "noreply", "no answer"}};
    // Each fault is tried with both reads and the write. The "1 noreply" entry limits the fault to
    // slave 1, the one addressed here.
    for (const auto& f : faults)
        for (int function : {3, 4, 6})
            QTest::addRow("%s, %02d", f.name, function) << f.fault << function << f.outcome << f.failure;
}

void RtuLineTrafficTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, function);
    QFETCH(QString, outcome);
    QFETCH(QString, failure);
    const auto line = Opened(sim_->DevicePath());
    QVERIFY(sim_->SetFault(fault));

    QElapsedTimer clock;
    clock.start();
    // 130 registers need two requests, 125 + 5, so a read that went on after the first failure
    // would show in requests and in the log. The write takes a single request.
    const LineResult result = function == 6 ? line->Write(1, 120, 99) : line->Read(function, 1, 100, 130);
    QVERIFY(!result.Ok());
    // The bound catches a line that hangs instead of giving up.
    QVERIFY2(clock.elapsed() < kFailBoundMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(FailureText(result.Failure()), failure);

    // The first request of a split read failed: the second is not made.
    QCOMPARE(result.requests.size(), size_t(1));
    const QString request = function == 6 ? "slave=1 fn=06 addr=120 value=99 "
                                          : QStringLiteral("slave=1 fn=0%1 addr=100 count=125 ").arg(function);
    // The call can fail before the simulator has logged a late reply, so the test waits for the
    // entry before it compares the whole log.
    QVERIFY(sim_->WaitForLog(request + outcome));
    QCOMPARE(sim_->Log(), QStringList{request + outcome});
}

void RtuLineTrafficTest::lateReplyIsNotTakenForTheNextRequest()
{
    const auto line = Opened(sim_->DevicePath());
    // A Modbus read reply carries no register address. The late answer for register 0 has the same
    // slave, function and length as the one for register 5, so only the values 1111 and 5555 tell
    // them apart.
    QVERIFY(sim_->SetMap("holding 0 = 1111"));
    QVERIFY(sim_->SetMap("holding 5 = 5555"));
    QVERIFY(sim_->SetFault("late 1000"));
    QCOMPARE(line->Read(3, 1, 0, 1).Failure().failure, LineFailure::NoAnswer);
    // The answer to register 0 arrives after the time-out and waits on the line.
    QVERIFY(sim_->WaitForLog("slave=1 fn=03 addr=0 count=1 ok late 1000"));
    // The fault must be off before the next read, or that one would time out as well and prove
    // nothing about the old reply.
    QVERIFY(sim_->SetFault("none"));
    // Passes only if the bytes left over from the first answer are dropped before the new reply is
    // taken; otherwise 1111 would come back.
    QCOMPARE(ValueOf(line->Read(3, 1, 5, 1)), 5555);
}

void RtuLineTrafficTest::missingDevice()
{
    // The folder exists but the device does not, so the system's own ENOENT is what OpenError
    // reports.
    RtuLine missing(Settings(sim_->Folder() + "/ttyNONE3"));
    QString reason;
    QVERIFY(!missing.Open(reason));
    QCOMPARE(missing.OpenError(), ENOENT);
    QCOMPARE(missing.Read(3, 1, 100, 1).Failure().failure, LineFailure::NotOpen);
    // Closing after a failed open has to be harmless.
    missing.Close();
    // A line whose device was never named.
    RtuLine unnamed(Settings(QString()));
    QVERIFY(!unnamed.Open(reason));
    QCOMPARE(unnamed.OpenError(), ENOENT);
    // A path that is not a serial device.
    RtuLine notSerial(Settings(sim_->Folder() + "/map.txt"));
    QVERIFY(!notSerial.Open(reason));
    // Only some error is required here, not a particular one.
    QVERIFY(notSerial.OpenError() != 0);
    QVERIFY(!notSerial.IsOpen());
}

void RtuLineTrafficTest::heldByAnotherOpener()
{
    const auto first = Opened(sim_->DevicePath());
    QVERIFY(first->IsOpen());
    RtuLine second(Settings(sim_->DevicePath()));
    QString reason;
    QVERIFY(!second.Open(reason));
    // The lock works between two objects of the same process too, and it is reported as EBUSY
    // rather than as a missing device.
    QCOMPARE(second.OpenError(), EBUSY);

    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    // SerialReceiver reports a failed start by throwing, where RtuLine returns false and fills in
    // a reason.
    try {
        comm.Start();
        QFAIL("SerialReceiver started on a line an RtuLine holds");
    } catch (const StationError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Error opening serial port"));
    }
    QVERIFY(!comm.IsRunning());

    // The refused openers left the line as it was.
    QCOMPARE(ValueOf(first->Read(3, 1, 100, 1)), 10100);

    // The same second object that was refused above opens once the holder lets go, so a failed
    // Open does not spoil a line for later use.
    first->Close();
    QVERIFY2(second.Open(reason), qPrintable(reason));
    QCOMPARE(ValueOf(second.Read(3, 1, 101, 1)), 10101);
}

void RtuLineTrafficTest::reopeningAnOpenLine()
{
    const auto line = Opened(sim_->DevicePath());
    // Opening again closes first; otherwise the line's own lock would refuse it.
    QString reason;
    QVERIFY2(line->Open(reason), qPrintable(reason));
    QCOMPARE(ValueOf(line->Read(4, 1, 100, 1)), 40100);
    // Other settings on the same device once the line is gone.
    line->Close();
    // The close before this is needed because `line` lives until the end of the test and would go
    // on holding the lock.
    const auto even = Opened(sim_->DevicePath(), "e");
    QVERIFY(even->IsOpen());
    QCOMPARE(ValueOf(even->Read(4, 1, 100, 1)), 40100);
}

void RtuLineTrafficTest::deviceVanishes()
{
    const auto line = Opened(sim_->DevicePath());
    QVERIFY(line->Read(3, 1, 100, 1).Ok());
    // From here nothing serves the other end of the pseudo-terminal, while the line still counts
    // as open.
    sim_->Kill();

    QElapsedTimer clock;
    clock.start();
    // Which failure comes back is left open; what matters is that both reads and the write fail,
    // and within one shared bound of 3000 ms.
    QVERIFY(!line->Read(3, 1, 100, 1).Ok());
    QVERIFY(!line->Read(4, 1, 100, 1).Ok());
    QVERIFY(!line->Write(1, 100, 1).Ok());
    QVERIFY2(clock.elapsed() < kFailBoundMs, qPrintable(QString::number(clock.elapsed())));
    line->Close();
    // After Close the failure is definite again: NotOpen, whatever the device did before.
    QCOMPARE(line->Read(3, 1, 100, 1).Failure().failure, LineFailure::NotOpen);
    QString reason;
    QVERIFY(!line->Open(reason));
}

void RtuLineTrafficTest::turnaroundPauseKeepsWorking()
{
    // The station's pause: the second request of the split read waits it out.
    const auto line = Opened(sim_->DevicePath(), "n", RtuLine::kTurnaroundPause);
    const LineResult result = line->Read(3, 1, 100, 247);
    QVERIFY(result.Ok());
    QCOMPARE(result.values.size(), size_t(247));
    // Index 246 is register 100 + 246 = 346, the last of the second part, so its value 10346 shows
    // that this part came in whole. The length of the pause itself is not measured.
    QCOMPARE(result.values[246], HoldingValue(346));
    QCOMPARE(sim_->Log().size(), 2);
}

void RtuLineTrafficTest::twoLinesKeepTheirOwnTimeouts()
{
    // Both devices answer after 700 ms: within the patient line's time-out, past the
    // quick one's. Each line's time-out is its own, whichever was opened last, and
    // whether they run one after the other or at once on two threads.
    SlaveSim other(MapText(), {}, 2);
    QVERIFY2(other.IsReady(), qPrintable(other.Error()));
    QVERIFY(sim_->SetFault("late 700"));
    QVERIFY(other.SetFault("late 700"));
    RtuSettings quickSettings = Settings(sim_->DevicePath());
    // With replies after 700 ms, 200 ms must time out and the 2000 ms below must not.
    quickSettings.responseTimeoutMs = 200;
    RtuSettings patientSettings = Settings(other.DevicePath());
    patientSettings.portNumber = 2;
    patientSettings.responseTimeoutMs = 2000;
    RtuLine quick(quickSettings);
    RtuLine patient(patientSettings);
    QString reason;
    QVERIFY2(quick.Open(reason), qPrintable(reason));
    // The patient line is opened last, so a time-out shared between lines would become 2000 ms and
    // the quick read below would wrongly succeed.
    QVERIFY2(patient.Open(reason), qPrintable(reason));

    QCOMPARE(quick.Read(3, 1, 100, 1).Failure().failure, LineFailure::NoAnswer);
    QCOMPARE(ValueOf(patient.Read(3, 1, 101, 1)), 10101);
    // Waits until the late reply has been sent, so that it cannot fall into the middle of the
    // quick line's next request. The same wait follows each quick read.
    QVERIFY(sim_->WaitForLog("addr=100 count=1 ok late 700"));
    QCOMPARE(quick.Read(4, 1, 102, 1).Failure().failure, LineFailure::NoAnswer);
    QVERIFY(sim_->WaitForLog("addr=102 count=1 ok late 700"));

    // Each thread writes only its own result and uses only its own line, so no lock is needed; the
    // results are read after both joins.
    LineResult quickResult;
    LineResult patientResult;
    std::thread quickThread([&] { quickResult = quick.Read(3, 1, 103, 1); });
    std::thread patientThread([&] { patientResult = patient.Read(4, 1, 104, 1); });
    // Both joins come before any check, because a failing check returns from the slot, and
    // destroying a thread that is still joinable ends the program.
    quickThread.join();
    patientThread.join();
    QCOMPARE(quickResult.Failure().failure, LineFailure::NoAnswer);
    // The cast gives both sides the same type, which QCOMPARE needs. The expected value is 40000 +
    // 104 = 40104.
    QCOMPARE(ValueOf(patientResult), int(InputValue(104)));
    QVERIFY(sim_->WaitForLog("addr=103 count=1 ok late 700"));
    // Just the patient line's two requests are here, so nothing from the quick line strayed to the
    // other device.
    QCOMPARE(other.Log(),
             (QStringList{"slave=1 fn=03 addr=101 count=1 ok late 700", "slave=1 fn=04 addr=104 count=1 ok late 700"}));
}

QTEST_GUILESS_MAIN(RtuLineTrafficTest)
#include "RtuLineTraffic_test.moc"
