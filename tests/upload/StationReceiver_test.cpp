// The receiving server of the demo (tools/station-receiver) as a program: bytes sent to
// it over 127.0.0.1 and the lines it prints; and the whole path from a frame pushed on
// the serial line through the station to it.
#include "tests/upload/UploadFixture.h"

#include <QTest>

namespace {

// Runs the receiver as a child process and compares its printed lines with expected ones. The
// table-driven test writes raw bytes over its own socket, so it controls how frames are split
// across writes; the last test lets a station forward a frame pushed on the simulated line. Lines
// are consumed in order, so the "connected" line must be read before those for the data, and
// "disconnected" after them.
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Numbers go low byte first: 01 00 is device 1, 02 00 the channel count, then 2C 01 is 0x012C =
// 300 and 05 00 is 5.
const QByteArray kExample = Hex("AA5500000100070002002C010500C32F55AA");
const QByteArray kUpload = Hex("AA5500000100070001002C01806C55AA");

} // namespace

class StationReceiverTest : public QObject {
    Q_OBJECT
private slots:
    void prints_data();
    void prints();
    void wholePath();
};

void StationReceiverTest::prints_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("upload frame") << QList<QByteArray>{kUpload} << QStringList{"value frame: device 1, value 300"};
    QTest::newRow("channel frame") << QList<QByteArray>{kExample}
                                   << QStringList{"channel frame: device 1, 2 channels: 300 5"};
    QTest::newRow("no channels") << QList<QByteArray>{Hex("AA55000034120700000008FD55AA")}
                                 << QStringList{"channel frame: device 4660, 0 channels:"};
    QTest::newRow("two frames in one write")
        << QList<QByteArray>{kUpload + kExample}
        << QStringList{"value frame: device 1, value 300", "channel frame: device 1, 2 channels: 300 5"};
    // The cuts fall after the first AA and between the two bytes of the channel count, so the
    // receiver must hold a partial frame across reads.
    QTest::newRow("a frame in three pieces") << QList<QByteArray>{kExample.left(1), kExample.mid(1, 8), kExample.mid(9)}
                                             << QStringList{"channel frame: device 1, 2 channels: 300 5"};
    QTest::newRow("bytes, then a frame") << QList<QByteArray>{Hex("010203") + kUpload}
                                         << QStringList{"undecodable: 01 02 03", "value frame: device 1, value 300"};
    QTest::newRow("wrong checksum") << QList<QByteArray>{Hex("AA5500000100070001002C01806D55AA")}
                                    << QStringList{"undecodable: aa 55 00 00 01 00 07 00 01 00 2c 01 80 6d 55 aa"};
    // The ten bytes announce two channels that never come; only those ten may be dropped, or the
    // start of the good frame is lost with them.
    QTest::newRow("cut frame, then a frame")
        << QList<QByteArray>{kExample.left(10) + kUpload}
        << QStringList{"undecodable: aa 55 00 00 01 00 07 00 02 00", "value frame: device 1, value 300"};
    // AA could begin a frame, yet it must be printed while the connection is still open, before
    // Lines gives up after 5 s.
    QTest::newRow("a lone byte") << QList<QByteArray>{Hex("AA")} << QStringList{"undecodable: aa"};
}

void StationReceiverTest::prints()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, lines);
    ReceiverProgram receiver;
    QVERIFY(receiver.Port() != 0);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, receiver.Port());
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(receiver.Lines(1).value(0).startsWith("connected 127.0.0.1:"));
    for (const QByteArray& bytes : writes) {
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(5000));
        // Gives the receiver time to read each piece separately.
        QTest::qWait(50);
    }
    QCOMPARE(receiver.Lines(int(lines.size())), lines);
    socket.disconnectFromHost();
    QVERIFY(receiver.Lines(1).value(0).startsWith("disconnected 127.0.0.1:"));
    QVERIFY(receiver.Silent(100));
}

void StationReceiverTest::wholePath()
{
    ReceiverProgram receiver;
    QVERIFY(receiver.Port() != 0);
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    // Comes before Connect, because choosing this mode later would end the link.
    s.Choose("upload");
    s.form->serverPanel->cloudServiceBox->setChecked(true);
    s.Connect("127.0.0.1", QString::number(receiver.Port()));
    QVERIFY(s.form->station.Upload().Link().Connected());
    QVERIFY(receiver.Lines(1).value(0).startsWith("connected 127.0.0.1:"));
    QVERIFY(s.sim.Push(kExample));
    // Runs the event loop so that the station can handle the push; Lines below blocks without
    // running it.
    QTRY_COMPARE_WITH_TIMEOUT(s.form->outputPanel->log->LineCount(), 5, 5000);
    QCOMPARE(receiver.Lines(1), QStringList{"channel frame: device 1, 2 channels: 300 5"});
    s.form->serverPanel->disconnectButton->click();
    QVERIFY(receiver.Lines(1).value(0).startsWith("disconnected 127.0.0.1:"));
}

QTEST_MAIN(StationReceiverTest)
#include "StationReceiver_test.moc"
