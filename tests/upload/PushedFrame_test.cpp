// A block the devices pushed, as a row of the traffic view: what its first bytes are,
// and no more of them kept than a row holds.
#include "upload/ChannelFrame.h"
#include "upload/PushedFrame.h"

#include <QtTest>

// Checks that PushedFrame turns a block of bytes into a Received row: each table row pairs a block
// with its expected text, and a separate case checks the cap on the bytes kept.
class PushedFrameTest : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void bigBlockKeptInPart();
};

void PushedFrameTest::decoding_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("text");
    const QByteArray frame = EncodeChannelFrame(12, {1, 2, 3});
    QTest::newRow("channel frame") << frame << "channel frame, device 12, 3 channels";
    QTest::newRow("frame and more") << frame + QByteArray("xyz") << "channel frame, device 12, 3 channels, 3 bytes more";
    // The cut leaves the start of a frame without its channels, which must read differently from
    // bytes that never began one.
    QTest::newRow("incomplete") << frame.left(8) << "pushed bytes, frame incomplete";
    QTest::newRow("not a frame") << QByteArray::fromHex("0103020009") << "pushed bytes, not a channel frame";
}

void PushedFrameTest::decoding()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, text);
    const LineFrame frame = PushedFrame(block);
    QCOMPARE(frame.direction, FrameDirection::Received);
    QCOMPARE(frame.decoding, text);
    QCOMPARE(frame.bytes, block);
    QCOMPARE(frame.length, block.size());
}

void PushedFrameTest::bigBlockKeptInPart()
{
    const LineFrame frame = PushedFrame(QByteArray(2048, char(0x5A)));
    // The two sizes part here: bytes stops at kMaxBytes while length still gives all 2048, so
    // bytes.size() can't stand for the block's size.
    QCOMPARE(frame.bytes.size(), LineFrame::kMaxBytes);
    QCOMPARE(frame.length, 2048);
}

QTEST_GUILESS_MAIN(PushedFrameTest)
#include "PushedFrame_test.moc"
