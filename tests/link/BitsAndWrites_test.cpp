// Coils, discrete inputs and multi-register writes on both lines, against the slave
// simulator on a pseudo-terminal (RtuLine) and on its Modbus TCP server on 127.0.0.1
// (TcpLine): reads of bits (01, 02), a coil written (05), registers written (16), every
// outcome reported as the register reads' are; and wide values in each word order read
// back and decoded.
#include "link/LineThread.h"
#include "link/NetworkPort.h"
#include "link/RtuLine.h"
#include "link/TcpLine.h"
#include "tests/support/SlaveSim.h"
#include "values/EngineeringValue.h"

#include <QTest>
#include <memory>

// The macro specialises a Qt template, so it stands at global scope, ahead of the unnamed
// namespace.
Q_DECLARE_METATYPE(LineFailure)

namespace {

// The second line lays its values over the zeros of the first, so coils 3, 5 and 6 are on.
// Discrete inputs 100, 101, 103 and 2000 to 2007 are on. The sizes fix the first address that does
// not exist: 3000 for coils, 2010 for discrete inputs and 200 for holding registers. The expected
// counts and exceptions below rest on these numbers.
const QString kMap = QStringLiteral("coil 0..2999 = 0\ncoil 3 = 1 0 1 1\ndiscrete 100 = 1 1 0 1\n"
                                    "discrete 2000..2007 = 1\ncoil size 3000\ndiscrete size 2010\n"
                                    "holding size 200\n");

// A line of the kind asked for ("rtu" or "tcp") to the simulator's device or server.
std::unique_ptr<ModbusLine> MakeLine(const QString& kind, const QString& device, const QString& tcpPort)
{
    // Any kind other than "rtu" gives a network line. The line is only made here; opening it is
    // left to the caller.
    if (kind == QLatin1String("rtu")) {
        RtuSettings settings;
        settings.devicePath = device;
        return std::make_unique<RtuLine>(settings);
    }
    TcpAddress address;
    ParseNetworkPort(tcpPort, address);
    return std::make_unique<TcpLine>(address);
}

// The simulator with its Modbus TCP server, and a line to it.
struct Rig {
    // Port 0 lets the system pick a free port, so the address is known only once the simulator
    // runs and has to be asked of it.
    explicit Rig(const QString& kind, const QString& map = kMap)
        : sim(map, {"--tcp", "127.0.0.1:0"}), line(MakeLine(kind, sim.DevicePath(), sim.TcpPort()))
    {
    }
    // Prints why it failed, since the QVERIFY round the call would only show false. If the
    // simulator is not ready the line is never tried, and the message comes from the simulator
    // instead.
    bool Open()
    {
        QString reason;
        if (!sim.IsReady() || !line->Open(reason)) {
            qWarning("%s", qPrintable(sim.IsReady() ? reason : sim.Error()));
            return false;
        }
        return true;
    }
    // The order of these two members matters: the line is made from the simulator's device and
    // port, so the simulator has to be constructed first. On the way out the line goes first,
    // while its other end is still there.
    SlaveSim sim;
    std::unique_ptr<ModbusLine> line;
};

// Widens the registers to int, so that results compare directly with the QList<int> literals in
// the tests.
QList<int> Values(const LineResult& r)
{
    return QList<int>(r.values.begin(), r.values.end());
}

// Sets the type and the word order and leaves the other keys at their defaults, so no further
// setting comes into the decoding.
ValueKeys Keys(DataType type, WordOrder order)
{
    ValueKeys k;
    k.data_type = type;
    k.word_order = order;
    return k;
}

// Called from inside a _data slot, it adds its rows to the test that slot belongs to, which then
// runs once on each kind of line.
void Lines()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("serial") << "rtu";
    QTest::newRow("network") << "tcp";
}

} // namespace

// Each row builds its own Rig, so coils written, registers changed and faults set in one row do
// not reach the next. Most tests check both ends: the result the line returns, and the request the
// simulator logged or the values read back.
class BitsAndWritesTest : public QObject {
    Q_OBJECT
private slots:
    void readBits_data();
    void readBits();
    void bitsRefusedUnsent_data();
    void bitsRefusedUnsent();
    void writeCoil_data() { Lines(); }
    void writeCoil();
    void writeRegisters_data() { Lines(); }
    void writeRegisters();
    void exceptions_data();
    void exceptions();
    void notOpen_data() { Lines(); }
    void notOpen();
    void silentSlave_data() { Lines(); }
    void silentSlave();
    void wideValueIsOneRequest_data() { Lines(); }
    void wideValueIsOneRequest();
    void wordOrders_data();
    void wordOrders();
    void onTheLineThread_data() { Lines(); }
    void onTheLineThread();
};

void BitsAndWritesTest::readBits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("first"); // the first values (at most 8)
    QTest::addColumn<int>("ones");         // how many are 1 in all
    for (const char* kind : {"rtu", "tcp"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s coils", kind) << k << 1 << 3 << 4 << QList<int>{1, 0, 1, 1} << 3;
        QTest::addRow("%s one coil", kind) << k << 1 << 5 << 1 << QList<int>{1} << 1;
        // Ten bits take two data bytes, so this row covers the step from one byte to the next. The
        // ones are coils 3, 5 and 6; only the first eight values are listed.
        QTest::addRow("%s coils across bytes", kind) << k << 1 << 0 << 10 << QList<int>{0, 0, 0, 1, 0, 1, 1, 0} << 3;
        QTest::addRow("%s discrete inputs", kind) << k << 2 << 100 << 4 << QList<int>{1, 1, 0, 1} << 3;
        QTest::addRow("%s 2000 coils", kind) << k << 1 << 0 << 2000 << QList<int>{0, 0, 0, 1, 0, 1, 1, 0} << 3;
        // Inputs 10 to 2009 end exactly at the last one in the map. None of the first eight is on;
        // the 11 are the three from 100 to 103 and the eight from 2000 to 2007.
        QTest::addRow("%s 2000 discrete inputs", kind) << k << 2 << 10 << 2000 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 11;
    }
}

void BitsAndWritesTest::readBits()
{
    QFETCH(QString, kind);
    QFETCH(int, function);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QList<int>, first);
    QFETCH(int, ones);
    Rig rig(kind);
    QVERIFY(rig.Open());
    const LineResult r = rig.line->ReadBits(function, 1, start, count);
    QVERIFY2(r.Ok(), qPrintable(FailureText(r.Failure())));
    // As many bits as the protocol allows in one request, never split.
    QCOMPARE(r.requests.size(), size_t(1));
    QVERIFY(r.requests[0].elapsedUs > 0);
    // The answer comes in whole bytes, so ten bits arrive as sixteen; the padding must not show up
    // as values.
    QCOMPARE(r.values.size(), size_t(count));
    QCOMPARE(Values(r).mid(0, first.size()), first);
    // Counting the ones over the whole answer covers the bits beyond the first eight, which the
    // line above does not look at.
    QCOMPARE(int(std::count(r.values.begin(), r.values.end(), quint16(1))), ones);
    // The simulator logs the function with two digits, hence the 0 before the place marker:
    // function 1 gives fn=01.
    QVERIFY(rig.sim.WaitForLog(QStringLiteral("slave=1 fn=0%1 addr=%2 count=%3 ok").arg(function).arg(start).arg(count)));
}

// Each row breaks one rule of a bit read: 2001 is one more than a request may ask for, 0 is less
// than one, function 3 reads registers, and two bits from 65535 would need address 65536.
void BitsAndWritesTest::bitsRefusedUnsent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    for (const char* kind : {"rtu", "tcp"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s 2001 bits", kind) << k << 1 << 0 << 2001;
        QTest::addRow("%s no bits", kind) << k << 2 << 0 << 0;
        QTest::addRow("%s function 3", kind) << k << 3 << 0 << 1;
        QTest::addRow("%s past 65535", kind) << k << 1 << 65535 << 2;
    }
}

void BitsAndWritesTest::bitsRefusedUnsent()
{
    QFETCH(QString, kind);
    QFETCH(int, function);
    QFETCH(int, start);
    QFETCH(int, count);
    Rig rig(kind);
    QVERIFY(rig.Open());
    const LineResult r = rig.line->ReadBits(function, 1, start, count);
    QVERIFY(!r.Ok());
    // A refused request still leaves one entry in the result, and that entry carries the failure.
    QCOMPARE(r.requests.size(), size_t(1));
    QCOMPARE(r.Failure().failure, LineFailure::Other);
    // The simulator is spoken to before its log is looked at; a log with no lines then shows that
    // the refusal came from this side of the line.
    QCOMPARE(rig.sim.Command(QStringLiteral("ping")), QString());
    QCOMPARE(rig.sim.Log(), QStringList());
}

void BitsAndWritesTest::writeCoil()
{
    QFETCH(QString, kind);
    Rig rig(kind);
    QVERIFY(rig.Open());
    const LineResult on = rig.line->WriteCoil(1, 7, true);
    QVERIFY2(on.Ok(), qPrintable(FailureText(on.Failure())));
    QCOMPARE(on.requests.size(), size_t(1));
    QVERIFY(on.requests[0].elapsedUs > 0);
    QVERIFY(rig.line->WriteCoil(1, 3, false).Ok());
    // Coils 3 to 7 after both writes: 3 was on in the map and is now off, 5 and 6 are untouched,
    // and 7 is now on.
    QCOMPARE(Values(rig.line->ReadBits(1, 1, 3, 5)), (QList<int>{0, 0, 1, 1, 1}));
    // Modbus writes a coil as a whole word: 0xFF00, which is 65280, for on and 0 for off.
    QVERIFY(rig.sim.WaitForLog(QStringLiteral("slave=1 fn=05 addr=7 value=65280 ok")));
    QVERIFY(rig.sim.WaitForLog(QStringLiteral("slave=1 fn=05 addr=3 value=0 ok")));
}

void BitsAndWritesTest::writeRegisters()
{
    QFETCH(QString, kind);
    Rig rig(kind);
    QVERIFY(rig.Open());
    const LineResult w = rig.line->WriteRegisters(1, 10, {0x47F1, 0x2000, 65535});
    QVERIFY2(w.Ok(), qPrintable(FailureText(w.Failure())));
    QCOMPARE(w.requests.size(), size_t(1));
    QVERIFY(w.requests[0].elapsedUs > 0);
    // Reading one register before and one after the three written shows that the neighbours kept
    // their 0.
    QCOMPARE(Values(rig.line->Read(3, 1, 9, 5)), (QList<int>{0, 0x47F1, 0x2000, 65535, 0}));
    // The log gives the function in hexadecimal, so 16 appears as fn=10.
    QVERIFY(rig.sim.WaitForLog(QStringLiteral("slave=1 fn=10 addr=10 count=3 ok")));
    // As many as one request carries; one more is not sent.
    const LineResult most = rig.line->WriteRegisters(1, 0, std::vector<quint16>(MaxWriteRegisters, 9));
    QVERIFY(most.Ok());
    // With 123 registers written from 0 the last is 122, so it holds 9 and register 123 still
    // holds 0.
    QCOMPARE(Values(rig.line->Read(3, 1, 122, 2)), (QList<int>{9, 0}));
    const LineResult tooMany = rig.line->WriteRegisters(1, 0, std::vector<quint16>(MaxWriteRegisters + 1, 9));
    QCOMPARE(tooMany.Failure().failure, LineFailure::Other);
    // A write of no registers is turned down with the same failure as one of too many.
    QCOMPARE(rig.line->WriteRegisters(1, 0, {}).Failure().failure, LineFailure::Other);
}

// A request is a short text that exceptions() takes apart: "bits" with function, start and count,
// "coil" with an address, "registers" with start and count. A leading "fault" sets up the
// simulator first. Exception 2 is an illegal data address, 4 a failure in the device.
void BitsAndWritesTest::exceptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("exception");
    for (const char* kind : {"rtu", "tcp"}) {
        const QString k = QString::fromLatin1(kind);
        // Coil 2999 exists and 3000 does not: one address past the end fails the whole request,
        // and no part of the values comes back.
        QTest::addRow("%s coils past the map", kind) << k << "bits 1 2999 2" << 2;
        QTest::addRow("%s discrete inputs past the map", kind) << k << "bits 2 2010 1" << 2;
        QTest::addRow("%s coil past the map", kind) << k << "coil 3000" << 2;
        QTest::addRow("%s registers past the map", kind) << k << "registers 199 2" << 2;
        // The coil asked for is in the map, so the exception comes from the fault alone.
        QTest::addRow("%s faulted", kind) << k << "fault bits 1 0 1" << 4;
    }
}

void BitsAndWritesTest::exceptions()
{
    QFETCH(QString, kind);
    QFETCH(QString, request);
    QFETCH(int, exception);
    Rig rig(kind);
    QVERIFY(rig.Open());
    QStringList w = request.split(QLatin1Char(' '));
    if (w[0] == QLatin1String("fault")) {
        QVERIFY(rig.sim.SetFault(QStringLiteral("exception 4")));
        // With the first word gone the rest reads like any other request, and the branches below
        // need not know of the fault.
        w.removeFirst();
    }
    LineResult r;
    if (w[0] == QLatin1String("bits"))
        r = rig.line->ReadBits(w[1].toInt(), 1, w[2].toInt(), w[3].toInt());
    else if (w[0] == QLatin1String("coil"))
        r = rig.line->WriteCoil(1, w[1].toInt(), true);
    else
        r = rig.line->WriteRegisters(1, w[1].toInt(), std::vector<quint16>(size_t(w[2].toInt()), 1));
    QCOMPARE(r.requests.size(), size_t(1));
    QCOMPARE(r.Failure().failure, LineFailure::Exception);
    QCOMPARE(r.Failure().exception, exception);
    // An exception is an answer too, so the time it took is reported, while the values stay empty.
    QVERIFY(r.requests[0].elapsedUs > 0);
    QVERIFY(r.values.empty());
}

// Open() is left out on purpose here: each kind of request on a line never opened has to report
// NotOpen.
void BitsAndWritesTest::notOpen()
{
    QFETCH(QString, kind);
    Rig rig(kind);
    QCOMPARE(rig.line->ReadBits(1, 1, 0, 1).Failure().failure, LineFailure::NotOpen);
    QCOMPARE(rig.line->WriteCoil(1, 0, true).Failure().failure, LineFailure::NotOpen);
    QCOMPARE(rig.line->WriteRegisters(1, 0, {1}).Failure().failure, LineFailure::NotOpen);
}

void BitsAndWritesTest::silentSlave()
{
    QFETCH(QString, kind);
    Rig rig(kind);
    QVERIFY(rig.Open());
    // The fault is set after opening and stays in force, so all three requests below go
    // unanswered.
    QVERIFY(rig.sim.SetFault(QStringLiteral("noreply")));
    QCOMPARE(rig.line->ReadBits(2, 1, 0, 8).Failure().failure, LineFailure::NoAnswer);
    QCOMPARE(rig.line->WriteCoil(1, 0, true).Failure().failure, LineFailure::NoAnswer);
    const LineResult r = rig.line->WriteRegisters(1, 0, {1, 2});
    QCOMPARE(r.Failure().failure, LineFailure::NoAnswer);
    // The time is reported for a request that got no answer as well.
    QVERIFY(r.requests[0].elapsedUs > 0);
}

// The registers of a wide value come in one request, so they belong to one moment.
void BitsAndWritesTest::wideValueIsOneRequest()
{
    QFETCH(QString, kind);
    Rig rig(kind, QStringLiteral("holding 20 = 1 2 3 4\n"));
    QVERIFY(rig.Open());
    // One type of two registers and one of four, both starting at register 20, so the map's four
    // registers serve both.
    for (const DataType type : {DataType::U32, DataType::F64}) {
        const int count = RegisterCount(type);
        const LineResult r = rig.line->Read(3, 1, 20, count);
        QVERIFY(r.Ok());
        QCOMPARE(r.requests.size(), size_t(1));
        QVERIFY(rig.sim.WaitForLog(QStringLiteral("slave=1 fn=03 addr=20 count=%1 ok").arg(count)));
    }
}

void BitsAndWritesTest::wordOrders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const struct {
        const char* name;
        WordOrder order;
    } orders[] = {{"ABCD", WordOrder::ABCD}, {"CDAB", WordOrder::CDAB}, {"BADC", WordOrder::BADC}, {"DCBA", WordOrder::DCBA}};
    for (const char* kind : {"rtu", "tcp"}) {
        for (const auto& o : orders) {
            const QString k = QString::fromLatin1(kind);
            // The values chosen are held exactly by their types, 123456 in a 32-bit float and
            // -20.5 in a 64-bit one, so nothing is lost on the way there and back. Floats are
            // shown with two decimals, integers with none.
            QTest::addRow("%s f32 %s", kind, o.name) << k << int(DataType::F32) << int(o.order) << 123456.0 << "123456.00";
            QTest::addRow("%s u32 %s", kind, o.name) << k << int(DataType::U32) << int(o.order) << 123456789.0 << "123456789";
            QTest::addRow("%s f64 %s", kind, o.name) << k << int(DataType::F64) << int(o.order) << -20.5 << "-20.50";
            QTest::addRow("%s s64 %s", kind, o.name) << k << int(DataType::S64) << int(o.order) << -2.0 << "-2";
        }
    }
}

// The simulator holds the value in the order under test, as its map sets it; the line
// reads the registers as they come, and the decoder makes the value again. A write of
// the encoded value through function 16 reads back the same way.
void BitsAndWritesTest::wordOrders()
{
    QFETCH(QString, kind);
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(double, value);
    QFETCH(QString, text);
    const ValueKeys keys = Keys(DataType(type), WordOrder(order));
    const EncodedValue encoded = EncodeValue(keys, value);
    QVERIFY(encoded.ok);
    QStringList words;
    // The map is text, so each register is written as four hexadecimal digits padded with zeros:
    // 0x20 becomes 0x0020.
    for (quint16 w : encoded.registers)
        words << QStringLiteral("0x%1").arg(w, 4, 16, QLatin1Char('0'));
    Rig rig(kind, QStringLiteral("holding 30 = ") + words.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    QVERIFY(rig.Open());
    const int count = RegisterCount(keys.data_type);
    const LineResult r = rig.line->Read(3, 1, 30, count);
    QVERIFY(r.Ok());
    const EngineeringValue v = DecodeValue(keys, r.values);
    QVERIFY2(v.ok, qPrintable(v.reason));
    QCOMPARE(v.value, value);
    QCOMPARE(v.text, text);

    // Written to 40, clear of the registers at 30, so what is read back can only come from this
    // write.
    QVERIFY(rig.line->WriteRegisters(1, 40, encoded.registers).Ok());
    const LineResult back = rig.line->Read(3, 1, 40, count);
    QVERIFY(back.Ok());
    // The raw registers are compared before decoding, so a change of order on the line shows here
    // and not only as a wrong value.
    QCOMPARE(back.values, encoded.registers);
    QCOMPARE(DecodeValue(keys, back.values).value, value);
}

// As the station runs them: jobs on the line's thread, results back on this one; the
// line before any open answers the new requests as it does the others.
void BitsAndWritesTest::onTheLineThread()
{
    QFETCH(QString, kind);
    // Only the simulator of this rig is used; its own line is never opened, and the thread gets a
    // line of its own below.
    Rig rig(kind);
    QVERIFY(rig.sim.IsReady());
    LineThread thread;
    std::vector<LineResult> results;
    auto keep = [&results](LineResult r) { results.push_back(std::move(r)); };
    thread.Run([](ModbusLine& line) { return line.ReadBits(1, 1, 0, 8); }, keep);
    thread.Run([](ModbusLine& line) { return line.WriteCoil(1, 0, true); }, keep);
    thread.Run([](ModbusLine& line) { return line.WriteRegisters(1, 0, {1, 2}); }, keep);
    // QTRY_COMPARE keeps the event loop running while it waits, which lets the results reach this
    // thread.
    QTRY_COMPARE(results.size(), size_t(3));
    for (const LineResult& r : results)
        QCOMPARE(r.Failure().failure, LineFailure::NotOpen);
    // Emptied so that the places in the list match the order of the five jobs queued below.
    results.clear();

    // A line made and opened on the line's thread, as LineOpen's jobs do.
    bool opened = false;
    // The job runs later on the other thread, so it takes its texts by value. It receives the
    // owning pointer by reference, which lets it put a new line in place.
    thread.Post([kind, device = rig.sim.DevicePath(), port = rig.sim.TcpPort(),
                 &opened](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
        QString reason;
        line = MakeLine(kind, device, port);
        const bool ok = line->Open(reason);
        // The job does not touch `opened` itself: it hands back a function that sets it on this
        // thread. `ok` is copied because it is gone once the job returns.
        return [ok, &opened] { opened = ok; };
    });
    // Queued without waiting for the open: jobs run in the order they were given, so the line is
    // open by the time the first of these starts, and each read follows the write it checks.
    thread.Run([](ModbusLine& line) { return line.WriteCoil(1, 9, true); }, keep);
    thread.Run([](ModbusLine& line) { return line.ReadBits(1, 1, 3, 7); }, keep);
    thread.Run([](ModbusLine& line) { return line.WriteRegisters(1, 50, {0x2000, 0x47F1}); }, keep);
    thread.Run([](ModbusLine& line) { return line.Read(3, 1, 50, 2); }, keep);
    thread.Run([](ModbusLine& line) { return line.ReadBits(2, 1, 100, 4); }, keep);
    QTRY_COMPARE(results.size(), size_t(5));
    QVERIFY(opened);
    for (const LineResult& r : results)
        QVERIFY2(r.Ok(), qPrintable(FailureText(r.Failure())));
    // Coils 3 to 9: the map's 1 0 1 1, two that are off, then coil 9, written by the first job.
    QCOMPARE(Values(results[1]), (QList<int>{1, 0, 1, 1, 0, 0, 1}));
    // The low word was written first, so CDAB puts 0x2000 0x47F1 together as 0x47F12000, which is
    // 123456.0.
    const EngineeringValue v = DecodeValue(Keys(DataType::F32, WordOrder::CDAB), results[3].values);
    QCOMPARE(v.value, 123456.0);
    QCOMPARE(Values(results[4]), (QList<int>{1, 1, 0, 1}));
}

// This main makes a QCoreApplication, whose event loop onTheLineThread() needs to get its results,
// and it needs no display.
QTEST_GUILESS_MAIN(BitsAndWritesTest)
#include "BitsAndWrites_test.moc"
