// The device library against the slave simulator over a pseudo-terminal pair.
#include "base/StationError.h"
#include "link/SerialReceiver.h"
#include "link/mbrtu.h"
#include "tests/support/SlaveSim.h"

#include <QElapsedTimer>
#include <QTest>
#include <vector>

namespace {

// Generous enough for a loaded machine; a hang would take far longer.
constexpr qint64 kFailBoundMs = 3000;

// Holding values are 10000 plus the register number, so register 150 gives 10150. Register 200 is
// the exception: its 0xFFFF must come back as 65535, and would turn into -1 if the 16 bits were
// sign-extended on the way into an int32_t cell.
quint16 HoldingValue(int reg)
{
    return reg == 200 ? 0xFFFF : quint16(10000 + reg);
}

// Input values start 30000 above the holding ones, so a read with the wrong function code shows at
// once. All of them have the top bit set: 40100 taken as a signed 16-bit number would be -25436.
// Register 201 holds 0x8000, the sign bit alone.
quint16 InputValue(int reg)
{
    return reg == 201 ? 0x8000 : quint16(40000 + reg);
}

// Registers 100 to 346 hold distinct values, so a misplaced part of a split read shows.
QString MapText()
{
    QString text;
    // Both tables get the same register numbers. The first pass writes "holding 100 = 10100" and
    // "input 100 = 40100"; arg() replaces both uses of %1 at once.
    for (int r = 100; r < 100 + 247; ++r)
        text += QStringLiteral("holding %1 = %2\ninput %1 = %3\n").arg(r).arg(HoldingValue(r)).arg(InputValue(r));
    return text;
}

// The result is passed on unchanged, so callers test it against -1. A function other than 3 reads
// input registers.
int Read(int function, int port, int slave, int start, int count, int32_t* buffer)
{
    return function == 3 ? mbrtufcn03(port, slave, start, count, buffer)
                         : mbrtufcn04(port, slave, start, count, buffer);
}

// The path has to be set first, since mbrtuComOpen takes only the port number. The result is 1 for
// an open port and -1 for a refused one.
int Open(int port, const QString& path, const char* parity = "n")
{
    mbrtuSetPortPath(port, path.toStdString());
    return mbrtuComOpen(port, 19200, 8, parity, 1);
}

} // namespace

// The library keeps its ports by number, outside any object of this class, so what one test leaves
// open would reach the next. For that reason init and cleanup run around each test function and
// each data row, and every test starts with a fresh map, an empty log and closed ports.
class MbrtuTest : public QObject {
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
    void reopeningAnOpenPortNumber();
    void deviceVanishes();
    void turnaroundDelayKeepsWorking();

private:
    // Tests that need other slaves make a local simulator and leave this one idle.
    std::unique_ptr<SlaveSim> sim_;
};

void MbrtuTest::init()
{
    sim_ = std::make_unique<SlaveSim>(MapText());
    QVERIFY2(sim_->IsReady(), qPrintable(sim_->Error()));
    // The delay belongs to the library and not to a port, so a value set by an earlier test would
    // otherwise last.
    mbrtuSetDelay(0);
}

void MbrtuTest::cleanup()
{
    // This runs after a failed test too, where a QCOMPARE has returned before the test's own
    // close. The range covers all port numbers used here, and closing one that is not open does no
    // harm. The ports are closed while the simulator still exists.
    for (int port = 0; port < 10; ++port)
        mbrtuComClose(port);
    sim_.reset();
}

void MbrtuTest::openReadClose()
{
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    int32_t value = 0;
    // A successful read is recognised by not being -1; its exact return value is left open. A
    // successful write returns exactly 1.
    QVERIFY(mbrtufcn03(1, 1, 150, 1, &value) != -1);
    QCOMPARE(value, 10150);
    QCOMPARE(sim_->Log(), QStringList{"slave=1 fn=03 addr=150 count=1 ok"});

    mbrtuComClose(1);
    QCOMPARE(mbrtufcn03(1, 1, 150, 1, &value), -1);
    QCOMPARE(mbrtufcn06(1, 1, 150, 1), -1);
    mbrtuComClose(1);                // not open: nothing happens
    mbrtuComClose(7);                // never known
    QCOMPARE(sim_->Log().size(), 1); // nothing went out after the close

    QCOMPARE(Open(1, sim_->DevicePath()), 1); // the lock was released
}

// Parity is judged by its first letter in either case, and only n, o and e are taken. 19201 stands
// next to a valid speed to show that a speed is refused and not rounded. The simulator is never
// told the settings, so the accepted rows check that the port opens and works, not how bits are
// framed.
void MbrtuTest::lineSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<QByteArray>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("result");
    QTest::newRow("n") << 19200 << 8 << QByteArray("n") << 1 << 1;
    QTest::newRow("N") << 19200 << 8 << QByteArray("N") << 1 << 1;
    QTest::newRow("o") << 9600 << 8 << QByteArray("o") << 1 << 1;
    QTest::newRow("E") << 115200 << 7 << QByteArray("E") << 2 << 1;
    QTest::newRow("first char of None") << 19200 << 8 << QByteArray("None") << 1 << 1;
    QTest::newRow("x") << 19200 << 8 << QByteArray("x") << 1 << -1;
    QTest::newRow("m") << 19200 << 8 << QByteArray("m") << 1 << -1;
    QTest::newRow("empty") << 19200 << 8 << QByteArray("") << 1 << -1;
    QTest::newRow("9 data bits") << 19200 << 9 << QByteArray("n") << 1 << -1;
    QTest::newRow("3 stop bits") << 19200 << 8 << QByteArray("n") << 3 << -1;
    QTest::newRow("unknown baud") << 19201 << 8 << QByteArray("n") << 1 << -1;
    QTest::newRow("zero baud") << 0 << 8 << QByteArray("n") << 1 << -1;
}

void MbrtuTest::lineSettings()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(QByteArray, parity);
    QFETCH(int, stopBits);
    QFETCH(int, result);
    mbrtuSetPortPath(2, sim_->DevicePath().toStdString());
    QCOMPARE(mbrtuComOpen(2, baud, dataBits, parity.constData(), stopBits), result);
    int32_t value = 0;
    // A refused open must also leave the port unusable, so the read has to succeed exactly when
    // the open did.
    QCOMPARE(mbrtufcn03(2, 1, 100, 1, &value) != -1, result == 1);
    if (result == 1)
        QCOMPARE(value, 10100);
}

// Modbus allows at most 125 registers in one read, so the counts sit on both sides of that limit.
// For 247 from register 100, the first request covers 100 to 224 and the second starts at 225 with
// the remaining 122, ending at 346.
void MbrtuTest::reads_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("requests");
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

void MbrtuTest::reads()
{
    QFETCH(int, function);
    QFETCH(int, count);
    QFETCH(QStringList, requests);
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    // Cells beyond the count stay as they are; the cells read get the value with the
    // high bits cleared.
    std::vector<int32_t> buffer(size_t(count) + 1, int32_t(0xA5A5A5A5));
    QVERIFY(Read(function, 1, 1, 100, count, buffer.data()) != -1);
    // From 125 registers up, the loop passes register 200 at k = 100 and 201 at k = 101, the two
    // values that show a sign error.
    for (int k = 0; k < count; ++k)
        QCOMPARE(buffer[size_t(k)], int32_t(function == 3 ? HoldingValue(100 + k) : InputValue(100 + k)));
    // The extra cell past the end still holds its fill pattern, so nothing was written beyond the
    // count.
    QCOMPARE(buffer[size_t(count)], int32_t(0xA5A5A5A5));
    QCOMPARE(sim_->Log(), requests);
}

void MbrtuTest::splitReadFailsWhenAPartFails()
{
    // The device has holding registers 0 to 224 only: the second request is refused.
    QVERIFY(sim_->SetMap("holding size 225"));
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    std::vector<int32_t> buffer(126);
    // The first request fits exactly, 100 to 224, and succeeds, yet the whole read returns -1. A
    // caller can't tell from the result that part of the data arrived.
    QCOMPARE(mbrtufcn03(1, 1, 100, 126, buffer.data()), -1);
    QCOMPARE(sim_->Log(),
             (QStringList{"slave=1 fn=03 addr=100 count=125 ok", "slave=1 fn=03 addr=225 count=1 exception 2"}));
}

// The last register asked for is start + count - 1 and may not pass 65535: start 65535 with count
// 2 would end at 65536.
void MbrtuTest::badReadArguments_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::newRow("count 0") << 0 << 0;
    QTest::newRow("count -1") << 0 << -1;
    QTest::newRow("start -1") << -1 << 1;
    QTest::newRow("past register 65535") << 65535 << 2;
    QTest::newRow("start 65536") << 65536 << 1;
}

void MbrtuTest::badReadArguments()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    int32_t buffer[4] = {};
    QCOMPARE(mbrtufcn03(1, 1, start, count, buffer), -1);
    QCOMPARE(mbrtufcn04(1, 1, start, count, buffer), -1);
    // The empty log proves that the library refuses these itself, before anything goes out on the
    // line.
    QCOMPARE(sim_->Log(), QStringList{});
    QVERIFY(mbrtufcn03(1, 1, 65535, 1, buffer) != -1); // the last register is fine
}

void MbrtuTest::write06()
{
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    QCOMPARE(mbrtufcn06(1, 1, 7, 4321), 1);
    QCOMPARE(mbrtufcn06(1, 1, 8, 65535), 1);
    int32_t values[2] = {};
    QVERIFY(mbrtufcn03(1, 1, 7, 2, values) != -1);
    QCOMPARE(values[0], 4321);
    // 65535 has to come back positive, as it would not if the cell were filled from a signed
    // 16-bit value.
    QCOMPARE(values[1], 65535);
    QCOMPARE(sim_->Log(),
             (QStringList{"slave=1 fn=06 addr=7 value=4321 ok", "slave=1 fn=06 addr=8 value=65535 ok",
                          "slave=1 fn=03 addr=7 count=2 ok"}));
}

// Cut down to 16 bits, -1 would become 65535 and 65536 would become 0, both valid to send. The
// rows check that such numbers are refused instead of wrapped.
void MbrtuTest::badWriteValues_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::newRow("value -1") << 7 << -1;
    QTest::newRow("value 65536") << 7 << 65536;
    QTest::newRow("register -1") << -1 << 1;
    QTest::newRow("register 65536") << 65536 << 1;
}

void MbrtuTest::badWriteValues()
{
    QFETCH(int, reg);
    QFETCH(int, value);
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    QVERIFY(mbrtufcn06(1, 1, reg, value) != 1);
    QCOMPARE(sim_->Log(), QStringList{});
}

void MbrtuTest::severalSlaves()
{
    SlaveSim sim("slave 2 holding 10 = 222\nslave 3 holding 10 = 333\n", {"--slave", "2", "--slave", "3"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QCOMPARE(Open(1, sim.DevicePath()), 1);
    int32_t value = 0;
    QVERIFY(mbrtufcn03(1, 3, 10, 1, &value) != -1);
    QCOMPARE(value, 333);
    QVERIFY(mbrtufcn03(1, 2, 10, 1, &value) != -1);
    QCOMPARE(value, 222);
    // Both of these reads fail, but the log tells them apart: the request to slave 1 went out and
    // was ignored, while the one to 248 left no line because it was never sent.
    QCOMPARE(mbrtufcn03(1, 1, 10, 1, &value), -1);   // nobody answers for slave 1
    QCOMPARE(mbrtufcn03(1, 248, 10, 1, &value), -1); // no such address in Modbus
    QCOMPARE(sim.Log(),
             (QStringList{"slave=3 fn=03 addr=10 count=1 ok", "slave=2 fn=03 addr=10 count=1 ok",
                          "slave=1 fn=03 addr=10 count=1 ignored"}));
}

// The outcome column is the end of the simulator's log line for the request. A late or badly
// checksummed reply is still logged as ok with the fault after it, because the device did carry
// out the request. A number in front of the fault limits it to that slave.
void MbrtuTest::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("outcome");
    const struct {
        const char* name;
        const char* fault;
        const char* outcome;
    } faults[] = {{"no reply", "noreply", "noreply"},
                  {"late reply", "late 1500", "ok late 1500"},
                  {"exception", "exception 4", "exception 4"},
                  {"wrong CRC", "badcrc", "ok badcrc"},
                  {"fault of this slave", "1 noreply", "noreply"}};
    for (const auto& f : faults)
        for (int function : {3, 4, 6})
            QTest::addRow("%s, %02d", f.name, function) << f.fault << function << f.outcome;
}

void MbrtuTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, function);
    QFETCH(QString, outcome);
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    QVERIFY(sim_->SetFault(fault));

    QElapsedTimer clock;
    clock.start();
    int result = 0;
    if (function == 6) {
        result = mbrtufcn06(1, 1, 120, 99);
        QVERIFY(result != 1);
    } else {
        // 130 registers would take two requests, 125 and 5, so the log can show whether the
        // library goes on after the first one fails.
        std::vector<int32_t> buffer(130);
        result = Read(function, 1, 1, 100, 130, buffer.data());
        QCOMPARE(result, -1);
    }
    QVERIFY2(clock.elapsed() < kFailBoundMs, qPrintable(QString::number(clock.elapsed())));

    // The first request of a split read failed: the second is not made.
    const QString request = function == 6 ? "slave=1 fn=06 addr=120 value=99 "
                                          : QStringLiteral("slave=1 fn=0%1 addr=100 count=125 ").arg(function);
    // With a late reply the call gives up before the simulator has answered, so its log line may
    // still be on the way.
    QVERIFY(sim_->WaitForLog(request + outcome));
    QCOMPARE(sim_->Log(), QStringList{request + outcome});
}

// An RTU reply carries no transaction id and does not name the register. The late answer for
// register 0 has the same slave, function and length as the one for register 5, and its checksum
// is good. Only discarding what waits on the line before the new request keeps 1111 from being
// taken for 5555.
void MbrtuTest::lateReplyIsNotTakenForTheNextRequest()
{
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    QVERIFY(sim_->SetMap("holding 0 = 1111"));
    QVERIFY(sim_->SetMap("holding 5 = 5555"));
    QVERIFY(sim_->SetFault("late 1000"));
    int32_t value = 0;
    QCOMPARE(mbrtufcn03(1, 1, 0, 1, &value), -1);
    // The answer to register 0 arrives after the time-out and waits on the line.
    QVERIFY(sim_->WaitForLog("slave=1 fn=03 addr=0 count=1 ok late 1000"));
    QVERIFY(sim_->SetFault("none"));
    QVERIFY(mbrtufcn03(1, 1, 5, 1, &value) != -1);
    QCOMPARE(value, 5555);
}

void MbrtuTest::missingDevice()
{
    QCOMPARE(Open(3, sim_->Folder() + "/ttyNONE3"), -1);
    int32_t value = 0;
    QCOMPARE(mbrtufcn03(3, 1, 100, 1, &value), -1);
    mbrtuComClose(3);
    // A port number whose device was never named.
    QCOMPARE(mbrtuComOpen(9, 19200, 8, "n", 1), -1);
    // A path that is not a serial device.
    QCOMPARE(Open(4, sim_->Folder() + "/map.txt"), -1);
}

void MbrtuTest::heldByAnotherOpener()
{
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    // The lock is on the device and not on the port number, so a second number for the same path
    // is refused as well.
    QCOMPARE(Open(2, sim_->DevicePath()), -1);

    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    try {
        comm.Start();
        // Reaching this line means that Start did not throw; the test passes only through the
        // catch below.
        QFAIL("SerialReceiver started on a line the library holds");
    } catch (const StationError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Error opening serial port"));
    }
    QVERIFY(!comm.IsRunning());

    // The refused openers left the line as it was.
    int32_t value = 0;
    QVERIFY(mbrtufcn03(1, 1, 100, 1, &value) != -1);
    QCOMPARE(value, 10100);

    mbrtuComClose(1);
    // Closing port 1 frees the device, and port 2 can then use it despite its earlier refusal.
    QCOMPARE(Open(2, sim_->DevicePath()), 1);
    QVERIFY(mbrtufcn03(2, 1, 101, 1, &value) != -1);
    QCOMPARE(value, 10101);
}

void MbrtuTest::reopeningAnOpenPortNumber()
{
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    // Opening again closes first; otherwise the port's own lock would refuse it.
    QCOMPARE(Open(1, sim_->DevicePath(), "e"), 1);
    int32_t value = 0;
    // The value shows that the second opening left a working port, not just a good return code.
    QVERIFY(mbrtufcn04(1, 1, 100, 1, &value) != -1);
    QCOMPARE(value, 40100);
}

void MbrtuTest::deviceVanishes()
{
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    int32_t value = 0;
    QVERIFY(mbrtufcn03(1, 1, 100, 1, &value) != -1);
    sim_->Kill();

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(mbrtufcn03(1, 1, 100, 1, &value), -1);
    QCOMPARE(mbrtufcn04(1, 1, 100, 1, &value), -1);
    QVERIFY(mbrtufcn06(1, 1, 100, 1) != 1);
    // The three failed calls share the one bound, so a dead device has to be noticed quickly and
    // not by a long wait in each call.
    QVERIFY2(clock.elapsed() < kFailBoundMs, qPrintable(QString::number(clock.elapsed())));
    mbrtuComClose(1);
    QCOMPARE(mbrtufcn03(1, 1, 100, 1, &value), -1);
    // With the simulator gone the path no longer leads to a usable device, so opening fails as
    // well.
    QCOMPARE(Open(1, sim_->DevicePath()), -1);
}

void MbrtuTest::turnaroundDelayKeepsWorking()
{
    mbrtuSetDelay(8);
    QCOMPARE(Open(1, sim_->DevicePath()), 1);
    std::vector<int32_t> buffer(247);
    // 247 registers need two requests, so the delay is in force across a split read. The last cell
    // is register 346, which holds 10346 and comes from the second request.
    QVERIFY(mbrtufcn03(1, 1, 100, 247, buffer.data()) != -1);
    QCOMPARE(buffer[246], int32_t(HoldingValue(346)));
    QCOMPARE(sim_->Log().size(), 2);
}

// The tests need no window system, so this main makes a QCoreApplication. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(MbrtuTest)
#include "mbrtu_test.moc"
