// The slave simulator itself: its map format, its control commands and the requests
// that the station's serial line never sends, as raw frames on the line.
#include "link/RtuLine.h"
#include "tests/support/SlaveSim.h"

#include <QElapsedTimer>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Modbus RTU checksum: the register starts at 0xFFFF and is shifted right with 0xA001 for each set
// low bit. Requests and expected replies both go through here, so a comparison with a reply also
// checks the CRC the simulator sent.
QByteArray WithCrc(QByteArray frame)
{
    quint16 crc = 0xFFFF;
    for (char c : frame) {
        // The cast matters where char is signed: a byte such as 0x91 would otherwise be
        // sign-extended and flip the high byte of the CRC as well.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    // The low byte goes first on the line. For 01 03 00 01 00 01 the CRC is 0xCAD5, so D5 CA is
    // appended.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

// Writes a frame as a master would and returns what comes back within 300 ms.
QByteArray Exchange(int fd, const QByteArray& frame)
{
    // A short write counts as a failure too. The text returned equals no expected frame and is not
    // empty, so even a check for "no answer" fails on it.
    if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
        return "write failed";
    QByteArray reply;
    pollfd p{fd, POLLIN, 0};
    // The 300 ms start again after each piece read, so a reply that arrives in parts is joined,
    // and every exchange ends with 300 ms of silence. An empty result means that the slave did not
    // answer.
    while (::poll(&p, 1, 300) > 0) {
        char buf[300];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        reply.append(buf, n);
    }
    return reply;
}

} // namespace

class SlaveSimulatorTest : public QObject {
    Q_OBJECT
private slots:
    void mapEntries_data();
    void mapEntries();
    void badCommands_data();
    void badCommands();
    void rawFrames();
    void pacedLikeARealLine();
};

// Each row reads registers 10 to 13 of one slave, with function 3 for holding and 4 for input
// registers. Registers the entry does not name are expected to read 0. An entry without a "slave"
// prefix applies to both slaves, one with it only to that slave.
void SlaveSimulatorTest::mapEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("function");
    QTest::addColumn<QList<int>>("registers10to13");
    QTest::newRow("one value") << "holding 11 = 1234" << 1 << 3 << QList<int>{0, 1234, 0, 0};
    QTest::newRow("hex value") << "input 10 = 0xFFFF" << 1 << 4 << QList<int>{65535, 0, 0, 0};
    QTest::newRow("value list") << "holding 10 = 1 2 3" << 1 << 3 << QList<int>{1, 2, 3, 0};
    QTest::newRow("range") << "input 11..13 = 7" << 1 << 4 << QList<int>{0, 7, 7, 7};
    QTest::newRow("range with values") << "holding 10..11=5 6" << 1 << 3 << QList<int>{5, 6, 0, 0};
    QTest::newRow("other slave only") << "slave 2 holding 10 = 9" << 1 << 3 << QList<int>{0, 0, 0, 0};
    QTest::newRow("that slave") << "slave 2 holding 10 = 9 # comment" << 2 << 3 << QList<int>{9, 0, 0, 0};
    QTest::newRow("every slave") << "holding 13 = 4" << 2 << 3 << QList<int>{0, 0, 0, 4};
}

void SlaveSimulatorTest::mapEntries()
{
    QFETCH(QString, entry);
    QFETCH(int, slave);
    QFETCH(int, function);
    QFETCH(QList<int>, registers10to13);
    // Once from the map file, once as a command at run time.
    for (bool atStart : {true, false}) {
        SlaveSim sim(atStart ? entry + "\n" : QString(), {"--slave", "1", "--slave", "2"});
        QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
        if (!atStart)
            QCOMPARE(sim.Command("map " + entry), QString());
        RtuSettings settings;
        settings.devicePath = sim.DevicePath();
        RtuLine line(settings);
        QString reason;
        QVERIFY2(line.Open(reason), qPrintable(reason));
        const LineResult result = line.Read(function, slave, 10, 4);
        line.Close();
        QVERIFY(result.Ok());
        QCOMPARE(result.values.size(), size_t(4));
        QCOMPARE((QList<int>{result.values[0], result.values[1], result.values[2], result.values[3]}), registers10to13);
    }
}

void SlaveSimulatorTest::badCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("value too big") << "map holding 1 = 65536";
    QTest::newRow("negative value") << "map holding 1 = -1";
    QTest::newRow("register too big") << "map holding 65536 = 1";
    QTest::newRow("past the last register") << "map holding 65535 = 1 2";
    QTest::newRow("values do not fit range") << "map holding 1..3 = 1 2";
    QTest::newRow("no =") << "map holding 1 1";
    QTest::newRow("unknown table") << "map register 1 = 1";
    QTest::newRow("coil of 2") << "map coil 1 = 2";
    QTest::newRow("discrete input of 1 and 0x10") << "map discrete 1..2 = 1 0x10";
    QTest::newRow("coils past the last") << "map coil 65535 = 1 1";
    QTest::newRow("discrete size too big") << "map discrete size 65537";
    QTest::newRow("slave not served") << "map slave 9 holding 1 = 1";
    QTest::newRow("unknown fault") << "fault slow";
    QTest::newRow("late without time") << "fault late";
    QTest::newRow("exception 0") << "fault exception 0";
    QTest::newRow("exception 12") << "fault exception 12";
    QTest::newRow("fault for slave not served") << "fault 9 noreply";
    QTest::newRow("push not hex") << "push 01 zz";
    QTest::newRow("push byte too big") << "push 100";
    QTest::newRow("unknown command") << "reboot";
}

void SlaveSimulatorTest::badCommands()
{
    QFETCH(QString, command);
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    // An accepted command gives an empty string, as "ping" does below; a refused one must give
    // text that starts with "error ".
    QVERIFY(sim.Command(command).startsWith("error "));
    QCOMPARE(sim.Command("ping"), QString()); // still serving commands
}

void SlaveSimulatorTest::rawFrames()
{
    SlaveSim sim("holding 1 = 5\n", {"--slave", "1", "--slave", "2"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const int fd = ::open(qPrintable(sim.DevicePath()), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);

    // Another function: exception 1, "illegal function".
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("0111"))), WithCrc(QByteArray::fromHex("019101")));
    // A broadcast write is not answered, and reaches every slave.
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("000600010009"))), QByteArray());
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("020300010001"))), WithCrc(QByteArray::fromHex("0203020009")));
    // A request with a wrong CRC is not answered.
    QByteArray spoiled = WithCrc(QByteArray::fromHex("010300010001"));
    spoiled[7] = char(spoiled[7] ^ 0x01);
    QCOMPARE(Exchange(fd, spoiled), QByteArray());
    // A read of more registers than one request may carry: exception 3.
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("01030000007E"))), WithCrc(QByteArray::fromHex("018303")));
    // Ten coils written (15) and read back (01): CD 01, coil 0 in the lowest bit.
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("010F0000000A02CD01"))),
             WithCrc(QByteArray::fromHex("010F0000000A")));
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("01010000000A"))), WithCrc(QByteArray::fromHex("010102CD01")));
    // A broadcast of two registers (16) reaches slave 2.
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("0010000500020412345678"))), QByteArray());
    QCOMPARE(Exchange(fd, WithCrc(QByteArray::fromHex("020300050002"))),
             WithCrc(QByteArray::fromHex("02030412345678")));
    ::close(fd);

    QCOMPARE(sim.Log(),
             (QStringList{"slave=1 fn=11 exception 1", "slave=0 fn=06 addr=1 value=9 broadcast",
                          "slave=2 fn=03 addr=1 count=1 ok", "frame crc-error 01 03 00 01 00 01 D5 CB",
                          "slave=1 fn=03 addr=0 count=126 exception 3", "slave=1 fn=0F addr=0 count=10 ok",
                          "slave=1 fn=01 addr=0 count=10 ok", "slave=0 fn=10 addr=5 count=2 broadcast",
                          "slave=2 fn=03 addr=5 count=2 ok"}));
}

void SlaveSimulatorTest::pacedLikeARealLine()
{
    // At 1200 baud 8N1 a character takes 8.33 ms: the 8 bytes of the request and 3.5
    // characters of silence pass before the answer, whose 7 bytes come one by one.
    SlaveSim sim("holding 1 = 5\n", {"--pace", "--baud", "1200"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const int fd = ::open(qPrintable(sim.DevicePath()), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const QByteArray request = WithCrc(QByteArray::fromHex("010300010001"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(::write(fd, request.constData(), size_t(request.size())) == request.size());
    QByteArray reply;
    qint64 first = -1;
    int reads = 0;
    pollfd p{fd, POLLIN, 0};
    while (reply.size() < 7 && ::poll(&p, 1, 1000) > 0) {
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        if (first < 0)
            first = clock.elapsed();
        reply.append(buf, n);
        ++reads;
    }
    const qint64 last = clock.elapsed();
    ::close(fd);
    QCOMPARE(reply, WithCrc(QByteArray::fromHex("0103020005")));
    // Lower bounds only, from the request's write: the line takes at least that long,
    // however busy the machine. (From the first read it would not: a reader that wakes
    // late for the first character sees the rest closer together.)
    QVERIFY2(first >= 11 * 8, qPrintable(QString::number(first)));
    QVERIFY2(last >= (11 + 6) * 8, qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
    QVERIFY2(reads > 1, "the answer came in one piece");
}

QTEST_GUILESS_MAIN(SlaveSimulatorTest)
#include "SlaveSimulator_test.moc"
