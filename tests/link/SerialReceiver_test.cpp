// The serial component of the upload mode against the slave simulator, which pushes
// bytes onto a pseudo-terminal pair.
#include "base/StationError.h"
#include "link/RtuLine.h"
#include "link/SerialReceiver.h"
#include "tests/support/SlaveSim.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Byte i is (7 * i + seed) modulo 256, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, the
// sequence repeats only after 256 bytes, which makes a lost or swapped byte show up in a
// comparison.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + seed) & 0xFF));
    return bytes;
}

// Bytes that a line in cooked mode, with flow control or with stripping, would change.
const QByteArray kAwkward = QByteArray::fromHex("aa5500000d0a11130a0d00ff7f8003041a1c55aa");

// Collects the blocks the component delivers, and on which thread they came.
struct Blocks {
    // The lambda captures this, so the object must stay where it was built: a copy would not
    // receive anything. Tests that expect data create it before they push bytes.
    explicit Blocks(SerialReceiver& comm)
    {
        QObject::connect(&comm, &SerialReceiver::OnReceiveData, &comm, [this](const QByteArray& b) {
            list.append(b);
            bytes += b.size();
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offThread = true;
        });
    }
    QList<QByteArray> list;
    // The total lets a test wait until everything has arrived, however it was split; the list then
    // tells whether the split was right.
    qsizetype bytes = 0;
    bool offThread = false;
};

// Turns the exception from Start() into a value that can be compared. A null string means that the
// start succeeded, and exceptions of other types pass through.
QString StartError(SerialReceiver& comm)
{
    try {
        comm.Start();
    } catch (const StationError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

// Runs a SerialReceiver on the simulator's device: the test sets PortName, attaches a Blocks
// collector, calls Start(), pushes bytes and waits with the event loop running. A block ends after
// 100 ms of silence or at 2048 bytes, and most of the expected values follow from these two
// limits.
class SerialReceiverTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void blocks_data();
    void blocks();
    void handlerThatStopsGetsNoMore();
    void restartKeepsWorking();
    void settingsReachTheLine_data();
    void settingsReachTheLine();
    void startFails_data();
    void startFails();
    void libraryRefusedWhileRunning();
    void deviceVanishes();
    void bytesBeforeTheLineDiesAreDelivered();

private:
    std::unique_ptr<SlaveSim> sim_;
};

void SerialReceiverTest::init()
{
    // A new simulator for each test and data row, so one that was killed in a test does not affect
    // the next. If the check below fails, Qt Test skips the test itself.
    sim_ = std::make_unique<SlaveSim>();
    QVERIFY2(sim_->IsReady(), qPrintable(sim_->Error()));
}

void SerialReceiverTest::cleanup()
{
    // The test function has returned by now, so its receivers and lines are destroyed before the
    // device goes away.
    sim_.reset();
}

void SerialReceiverTest::blocks_data()
{
    QTest::addColumn<QList<QByteArray>>("bursts");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("one burst") << QList<QByteArray>{kAwkward} << 0 << QList<QByteArray>{kAwkward};
    const QByteArray second = Pattern(14, 3);
    // The gap of 200 ms is longer than the 100 ms limit, so the first block ends before the second
    // burst arrives.
    QTest::newRow("two bursts 200 ms apart")
        << QList<QByteArray>{kAwkward, second} << 200 << QList<QByteArray>{kAwkward, second};
    // A pause well below the 100 ms of silence does not end the block.
    QTest::newRow("two bursts 30 ms apart")
        << QList<QByteArray>{kAwkward, second} << 30 << QList<QByteArray>{kAwkward + second};
    const QByteArray big = Pattern(3000, 1);
    // The size limit ends the first block at 2048 bytes; the remaining 952 form a second block,
    // which ends by silence.
    QTest::newRow("3000 bytes") << QList<QByteArray>{big} << 0 << QList<QByteArray>{big.left(2048), big.mid(2048)};
    // The boundary case: a burst that fills a block exactly comes out whole, as one block.
    const QByteArray full = Pattern(2048, 5);
    QTest::newRow("2048 bytes") << QList<QByteArray>{full} << 0 << QList<QByteArray>{full};
}

void SerialReceiverTest::blocks()
{
    QFETCH(QList<QByteArray>, bursts);
    QFETCH(int, gapMs);
    QFETCH(QList<QByteArray>, expected);
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    Blocks received(comm);
    comm.Start();
    QVERIFY(comm.IsRunning());
    qsizetype total = 0;
    for (int i = 0; i < bursts.size(); ++i) {
        // The pause lies only between bursts. qWait() keeps the event loop running, so the
        // receiver goes on reading and timing meanwhile.
        if (i > 0)
            QTest::qWait(gapMs);
        QVERIFY(sim_->Push(bursts[i]));
        total += bursts[i].size();
    }
    // Every byte has been delivered once the last block has ended.
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, total, 10000);
    QCOMPARE(received.list, expected);
    QVERIFY(!received.offThread);
}

void SerialReceiverTest::handlerThatStopsGetsNoMore()
{
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    Blocks received(comm);
    // Slots run in the order in which they were connected, so Blocks has recorded the block before
    // this one stops the component.
    QObject::connect(&comm, &SerialReceiver::OnReceiveData, &comm, [&comm] { comm.Stop(); });
    comm.Start();
    // The first 2048 bytes end a block at once; the rest of the burst is still open
    // when the handler stops the component.
    const QByteArray burst = Pattern(2100, 9);
    QVERIFY(sim_->Push(burst));
    QTRY_COMPARE_WITH_TIMEOUT(received.list.size(), 1, 10000);
    QCOMPARE(received.list.first(), burst.left(2048));
    QVERIFY(!comm.IsRunning());
    // Three times the silence limit: the 52 bytes left of the 2100 would have come out as a block
    // by now if Stop() had kept them.
    QTest::qWait(300);
    QCOMPARE(received.list.size(), 1);

    // The unfinished rest is not handed to the next start either.
    comm.Start();
    QVERIFY(sim_->Push(kAwkward));
    QTRY_COMPARE_WITH_TIMEOUT(received.list.size(), 2, 10000);
    // Were the 52 old bytes still buffered, they would stand in front of these.
    QCOMPARE(received.list.last(), kAwkward);
}

void SerialReceiverTest::restartKeepsWorking()
{
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    Blocks received(comm);
    comm.Start();
    comm.Start(); // starting again reopens, it does not fail on its own lock
    QVERIFY(sim_->Push(kAwkward));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, kAwkward.size(), 10000);
    comm.Stop();
    // A second Stop() on a stopped component has to do nothing.
    comm.Stop();
    QVERIFY(!comm.IsRunning());
    comm.Start();
    QVERIFY(sim_->Push(kAwkward));
    // The count runs on across the restart: 20 bytes from before it and 20 after it make 40.
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, 2 * kAwkward.size(), 10000);
    QCOMPARE(received.list, (QList<QByteArray>{kAwkward, kAwkward}));
}

void SerialReceiverTest::settingsReachTheLine_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<tcflag_t>("cflags");
    // A pseudo-terminal holds every line at 8 data bits without a parity bit; the
    // speed, the stop bits and the kind of parity are kept.
    QTest::newRow("19200 8N1") << 19200 << int(QSerialPort::Data8) << int(QSerialPort::NoParity)
                               << int(QSerialPort::OneStop) << speed_t(B19200) << tcflag_t(0);
    // Even parity leaves PARODD clear and two stop bits set CSTOPB, so CSTOPB is the only flag
    // expected. The 7 data bits cannot be seen on a pseudo-terminal.
    QTest::newRow("9600 7E2") << 9600 << int(QSerialPort::Data7) << int(QSerialPort::EvenParity)
                              << int(QSerialPort::TwoStop) << speed_t(B9600) << tcflag_t(CSTOPB);
    QTest::newRow("38400 8O1") << 38400 << int(QSerialPort::Data8) << int(QSerialPort::OddParity)
                               << int(QSerialPort::OneStop) << speed_t(B38400) << tcflag_t(PARODD);
}

void SerialReceiverTest::settingsReachTheLine()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(speed_t, speed);
    QFETCH(tcflag_t, cflags);
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    comm.BaudRate = baud;
    comm.ByteSize = QSerialPort::DataBits(dataBits);
    comm.Parity = QSerialPort::Parity(parity);
    comm.StopBits = QSerialPort::StopBits(stopBits);
    comm.Start();

    // Terminal settings belong to the device and not to a descriptor, so a second one shows what
    // the component has set. It is opened while the component runs, and O_NOCTTY keeps the device
    // from becoming the controlling terminal.
    const int fd = ::open(qPrintable(sim_->DevicePath()), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    termios tio{};
    const int rc = ::tcgetattr(fd, &tio);
    ::close(fd);
    // Checked only after the close, because a failing QCOMPARE returns at once and would leave the
    // descriptor open.
    QCOMPARE(rc, 0);
    QCOMPARE(::cfgetospeed(&tio), speed);
    // CRTSCTS is in the mask but in no expected value, so every row also requires hardware flow
    // control to be off.
    QCOMPARE(tio.c_cflag & (PARODD | CSTOPB | CRTSCTS), cflags);
    // With any of these flags on, the driver could swallow 0x11 and 0x13, strip the eighth bit, or
    // change carriage returns and line feeds.
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | ISTRIP | ICRNL | INLCR | IGNCR), tcflag_t(0));
    // ICANON would hold bytes back until a line ends, ECHO would send them back to the simulator,
    // and ISIG would take 0x03 as an interrupt.
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
}

void SerialReceiverTest::startFails_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("missing device") << "missing";
    QTest::newRow("held by another SerialReceiver") << "held";
    QTest::newRow("held by the station's serial line") << "line";
    QTest::newRow("not a serial device") << "file";
}

void SerialReceiverTest::startFails()
{
    QFETCH(QString, device);
    // The other receiver and the line are set up on the same device in every row, but only the one
    // the row names gets opened.
    SerialReceiver other;
    other.PortName = sim_->DevicePath();
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    RtuSettings settings;
    settings.devicePath = sim_->DevicePath();
    RtuLine line(settings);
    if (device == "missing") {
        comm.PortName = sim_->Folder() + "/ttyNONE1";
    } else if (device == "held") {
        other.Start();
    } else if (device == "line") {
        QString reason;
        QVERIFY2(line.Open(reason), qPrintable(reason));
    } else {
        // An ordinary file in the simulator's folder: it is no terminal, so it cannot take line
        // settings.
        comm.PortName = sim_->Folder() + "/map.txt";
    }
    QCOMPARE(StartError(comm), QStringLiteral("Error opening serial port"));
    QVERIFY(!comm.IsRunning());
    // Stop() after a failed start, and Close() on a line that was not opened, must both be
    // harmless.
    comm.Stop();
    line.Close();
    // The holder keeps the line.
    if (device == "held") {
        Blocks received(other);
        QVERIFY(sim_->Push(kAwkward));
        QTRY_COMPARE_WITH_TIMEOUT(received.bytes, kAwkward.size(), 10000);
    }
}

// The reverse of the "line" row in startFails(): here the receiver holds the device and the
// library's line is refused with EBUSY. Once Stop() has released the device, the same line object
// opens.
void SerialReceiverTest::libraryRefusedWhileRunning()
{
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    comm.Start();
    RtuSettings settings;
    settings.devicePath = sim_->DevicePath();
    RtuLine line(settings);
    QString reason;
    QVERIFY(!line.Open(reason));
    QCOMPARE(line.OpenError(), EBUSY);
    comm.Stop();
    QVERIFY2(line.Open(reason), qPrintable(reason));
    line.Close();
}

void SerialReceiverTest::deviceVanishes()
{
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    Blocks received(comm);
    comm.Start();
    sim_->Kill();
    // Nobody has called Stop() yet: the component has to notice the loss and leave the running
    // state by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!comm.IsRunning(), 10000);
    comm.Stop();
    QCOMPARE(StartError(comm), QStringLiteral("Error opening serial port"));
    // The loss of an idle line must not produce an empty block.
    QCOMPARE(received.list.size(), 0);
}

void SerialReceiverTest::bytesBeforeTheLineDiesAreDelivered()
{
    SerialReceiver comm;
    comm.PortName = sim_->DevicePath();
    Blocks received(comm);
    comm.Start();
    QVERIFY(sim_->Push("\x11\x22\x33"));
    // Read, but the block is not over yet when the line goes dead.
    QTest::qWait(30);
    // About 30 ms have passed, less than the 100 ms of silence, so the three bytes are still
    // waiting in an open block.
    sim_->Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!comm.IsRunning(), 10000);
    // There is no further wait here, so the open block has to be delivered by the time IsRunning()
    // turns false.
    QCOMPARE(received.list.size(), 1);
    QCOMPARE(received.list.first(), QByteArray("\x11\x22\x33"));
}

QTEST_GUILESS_MAIN(SerialReceiverTest)
#include "SerialReceiver_test.moc"
