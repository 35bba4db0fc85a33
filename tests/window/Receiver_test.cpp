// The pushed-frame receiver: bytes pushed by the slave simulator into the other end of
// a pseudo-terminal while the station is in the upload mode, logged, decoded and
// forwarded to a real server on 127.0.0.1.
#include "polling/LogColours.h"
#include "tests/upload/UploadFixture.h"
#include "upload/ChannelFrame.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTest>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

const QByteArray kExample = Hex("AA5500000100070002002C010500C32F55AA");

// The log's lines from `first` on.
QStringList Lines(const MainWindow& form, int first = 0)
{
    QStringList lines;
    for (int i = first; i < form.outputPanel->log->LineCount(); ++i)
        lines << form.outputPanel->log->Line(i);
    return lines;
}

// A frame of 100 channels, longer than the 129 bytes of the station this one replaces:
// device 9, channel k holding k. Its checksum, BD EC from the Modbus CRC, is written
// here rather than computed.
QByteArray HundredChannels()
{
    QByteArray frame = Hex("AA550000090007006400");
    for (int k = 1; k <= 100; ++k)
        frame.append(char(k)).append('\0');
    return frame + Hex("BDEC55AA");
}

QByteArray Garbage(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    return bytes;
}

// The station in the upload mode with a fixed clock.
struct Receiving : UploadStation {
    bool Start()
    {
        if (!Open())
            return false;
        form->dialogs.seams.date = [] { return QDate(2024, 5, 6); };
        form->dialogs.seams.time = [] { return QTime(7, 8, 9); };
        Choose("upload");
        return form->station.Receiver().IsRunning();
    }
    QString StampLine() const
    {
        return "[" + QLocale::system().toString(QDate(2024, 5, 6), QLocale::ShortFormat) + " 07:08:09]";
    }
    // Pushes a block and waits until its lines are in the log.
    bool PushAndWait(const QByteArray& block, int lines)
    {
        const int before = form->outputPanel->log->LineCount();
        if (!sim.Push(block))
            return false;
        for (int waited = 0; form->outputPanel->log->LineCount() < before + lines && waited < 5000; waited += 10)
            QTest::qWait(10);
        // Nothing more comes for it.
        QTest::qWait(200);
        return form->outputPanel->log->LineCount() == before + lines;
    }
};

} // namespace

class ReceiverTest : public QObject {
    Q_OBJECT
private slots:
    void logs_data();
    void logs();
    void shortBlockIsNotDecodedFromTheLastOne();
    void forwards_data();
    void forwards();
    void blocksForwardedInOrder();
    void pauseNeverHoldsTheWindow();
    void waitingBlockGoesOutBeforeTheLinkDrops_data();
    void waitingBlockGoesOutBeforeTheLinkDrops();
};

void ReceiverTest::logs_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("two channels") << kExample
                                  << QStringList{"Received data: 170 85 0 0 1 0 7 0 2 0 44 1 5 0 195 47 85 170",
                                                 "Device ID:1", "Channel 1:300", "Channel 2:5"};
    QTest::newRow("no channels") << Hex("AA55000034120700000008FD55AA")
                                 << QStringList{"Received data: 170 85 0 0 52 18 7 0 0 0 8 253 85 170",
                                                "Device ID:4660"};
    QTest::newRow("wrong trailer, decoded all the same")
        << Hex("AA5500000100070002002C010500C32F0102")
        << QStringList{"Received data: 170 85 0 0 1 0 7 0 2 0 44 1 5 0 195 47 1 2", "Device ID:1", "Channel 1:300",
                       "Channel 2:5"};
    QTest::newRow("two frames: only the first decoded")
        << kExample + Hex("AA5500000100070001002C01806C55AA")
        << QStringList{"Received data: 170 85 0 0 1 0 7 0 2 0 44 1 5 0 195 47 85 170 170 85 0 0 1 0 7 0 1 0 44 1 128 "
                       "108 85 170",
                       "Device ID:1", "Channel 1:300", "Channel 2:5"};
    QTest::newRow("single byte") << Hex("AA") << QStringList{"Received data: 170"};
    QTest::newRow("wrong checksum") << Hex("AA5500000100070002002C010500C32E55AA")
                                    << QStringList{"Received data: 170 85 0 0 1 0 7 0 2 0 44 1 5 0 195 46 85 170"};
    QTest::newRow("wrong type") << Hex("AA5500000100060002002C010500C32F55AA")
                                << QStringList{"Received data: 170 85 0 0 1 0 6 0 2 0 44 1 5 0 195 47 85 170"};
    QTest::newRow("truncated") << kExample.left(12) << QStringList{"Received data: 170 85 0 0 1 0 7 0 2 0 44 1"};

    QStringList hundred{"Received data:" + DecimalDump(HundredChannels()), "Device ID:9"};
    for (int k = 1; k <= 100; ++k)
        hundred << QStringLiteral("Channel %1:%1").arg(k);
    QTest::newRow("100 channels, 214 bytes") << HundredChannels() << hundred;
    QTest::newRow("300 bytes, no frame") << Garbage(300) << QStringList{"Received data:" + DecimalDump(Garbage(300))};
}

void ReceiverTest::logs()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, lines);
    Receiving r;
    QVERIFY2(r.Start(), qPrintable(r.sim.Error()));
    QVERIFY(r.PushAndWait(block, 1 + int(lines.size())));
    QCOMPARE(Lines(*r.form), QStringList{r.StampLine()} + lines);
    for (int i = 0; i < r.form->outputPanel->log->LineCount(); ++i)
        QCOMPARE(r.form->outputPanel->log->LineColour(i), LogColour::Black);
    // The whole block, however long.
    QCOMPARE(r.form->outputPanel->log->Line(1), "Received data:" + DecimalDump(block));
    QVERIFY(r.station.messages.isEmpty());
}

void ReceiverTest::shortBlockIsNotDecodedFromTheLastOne()
{
    Receiving r;
    QVERIFY2(r.Start(), qPrintable(r.sim.Error()));
    QVERIFY(r.PushAndWait(kExample, 5));
    // The same frame's first 14 bytes end before its checksum: not decoded, whatever the
    // last block left behind.
    QVERIFY(r.PushAndWait(kExample.left(14), 2));
    QCOMPARE(Lines(*r.form, 5), (QStringList{r.StampLine(), "Received data: 170 85 0 0 1 0 7 0 2 0 44 1 5 0"}));
}

void ReceiverTest::forwards_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("forwarded");
    QTest::newRow("frame") << kExample << true << true << true;
    QTest::newRow("invalid frame") << Hex("AA5500000100070002002C010500C32E55AA") << true << true << true;
    QTest::newRow("two frames") << kExample + kExample << true << true << true;
    QTest::newRow("single byte") << Hex("AA") << true << true << true;
    QTest::newRow("300 bytes, whole") << Garbage(300) << true << true << true;
    QTest::newRow("box unticked") << kExample << false << true << false;
    QTest::newRow("link down") << kExample << true << false << false;
}

void ReceiverTest::forwards()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, cloud);
    QFETCH(bool, link);
    QFETCH(bool, forwarded);
    Receiving r;
    QVERIFY2(r.Start(), qPrintable(r.sim.Error()));
    ServerSink server;
    QVERIFY(r.LinkTo(server, cloud));
    if (!link)
        r.form->serverPanel->disconnectButton->click();
    QVERIFY(r.sim.Push(block));
    // Logged and decoded either way.
    QTRY_VERIFY_WITH_TIMEOUT(r.form->outputPanel->log->LineCount() >= 2, 5000);
    if (forwarded) {
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), block.size(), 5000);
        QCOMPARE(server.received.toHex(' '), block.toHex(' '));
    } else {
        QTest::qWait(300);
        QVERIFY(server.received.isEmpty());
    }
    QCOMPARE(Lines(*r.form).value(1), "Received data:" + DecimalDump(block));
}

void ReceiverTest::blocksForwardedInOrder()
{
    Receiving r;
    QVERIFY2(r.Start(), qPrintable(r.sim.Error()));
    ServerSink server;
    QVERIFY(r.LinkTo(server));
    QByteArray all;
    const QList<QByteArray> blocks{kExample, Garbage(2048), Hex("AA"), HundredChannels()};
    for (const QByteArray& block : blocks) {
        QVERIFY(r.sim.Push(block));
        all += block;
        // A pause longer than the 100 ms that end a block.
        QTest::qWait(250);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), all.size(), 10000);
    QCOMPARE(server.received, all);
    // Stamp and dump for each block, the decoded lines for the two frames.
    QCOMPARE(r.form->outputPanel->log->LineCount(), (2 + 3) + 2 + 2 + (2 + 101));
}

void ReceiverTest::pauseNeverHoldsTheWindow()
{
    Receiving r;
    QVERIFY2(r.Start(), qPrintable(r.sim.Error()));
    ServerSink server;
    QVERIFY(r.LinkTo(server));
    // Two blocks in quick succession: the handler returns at once, each block waits its
    // 100 ms after the one before, and they come out in order.
    QElapsedTimer clock;
    clock.start();
    r.form->station.Upload().BlockReceived(kExample);
    r.form->station.Upload().BlockReceived(Hex("AA"));
    QVERIFY(clock.elapsed() < 50);
    QCOMPARE(r.form->outputPanel->log->LineCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(r.form->outputPanel->log->LineCount(), 5 + 2, 2000);
    QVERIFY(clock.elapsed() >= 200);
    QCOMPARE(Lines(*r.form, 5), (QStringList{r.StampLine(), "Received data: 170"}));
    QTRY_COMPARE(server.received, kExample + Hex("AA"));
}

void ReceiverTest::waitingBlockGoesOutBeforeTheLinkDrops_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Disconnect") << "disconnect";
    QTest::newRow("mode change") << "mode";
    QTest::newRow("port closed") << "close";
}

void ReceiverTest::waitingBlockGoesOutBeforeTheLinkDrops()
{
    QFETCH(QString, action);
    Receiving r;
    QVERIFY2(r.Start(), qPrintable(r.sim.Error()));
    ServerSink server;
    QVERIFY(r.LinkTo(server));
    // The block came before the operator's action, so it is logged and forwarded first.
    r.form->station.Upload().BlockReceived(kExample);
    if (action == QLatin1String("disconnect"))
        r.form->serverPanel->disconnectButton->click();
    else if (action == QLatin1String("mode"))
        r.form->modePanel->userReadButton->click();
    else
        r.form->portPanel->openPortButton->click();
    QTRY_COMPARE(Lines(*r.form).value(1), "Received data:" + DecimalDump(kExample));
    QTRY_COMPARE(server.received, kExample);
    QVERIFY(!r.form->station.Upload().ReceivePause().isActive());
}

QTEST_MAIN(ReceiverTest)
#include "Receiver_test.moc"
