// Random and damaged blocks through Crc16, the frame scan and the pushed block's log lines, with every
// block in a heap buffer of exactly its size, so that a read past its end is caught by
// AddressSanitizer in the sanitizer build. The generator is seeded: a failure repeats.
#include "tests/support/StationFixture.h"
#include "upload/ChannelFrame.h"
#include "base/Crc16.h"
#include "upload/ServerUpload.h"
#include "window/LogView.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

quint16 BitwiseModbusCrc(const quint8* data, qsizetype size)
{
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// A block of exactly `size` bytes on the heap.
struct Exact {
    explicit Exact(const QByteArray& bytes) : size(bytes.size()), data(new quint8[std::size_t(bytes.size())])
    {
        std::copy(bytes.cbegin(), bytes.cend(), data.get());
    }
    QByteArrayView View() const { return QByteArrayView(data.get(), size); }
    qsizetype size;
    std::unique_ptr<quint8[]> data;
};

// Blocks of 1 to 2048 bytes of every kind the line may bring: noise, noise that starts
// like a frame, whole frames, frames cut short, frames with one byte changed, frames
// followed by more.
class Blocks {
public:
    explicit Blocks(quint32 seed) : random_(seed) {}

    QByteArray Next()
    {
        switch (random_.bounded(6)) {
        case 0: return Noise(1 + int(random_.bounded(2048)));
        case 1: {
            QByteArray block = Noise(1 + int(random_.bounded(600)));
            block[0] = char(0xAA);
            if (block.size() > 1)
                block[1] = char(0x55);
            if (block.size() > 6)
                block[6] = char(0x07);
            return block;
        }
        case 2: return Frame();
        case 3: {
            const QByteArray frame = Frame();
            return frame.left(1 + int(random_.bounded(quint32(frame.size()))));
        }
        case 4: {
            QByteArray frame = Frame();
            frame[int(random_.bounded(quint32(frame.size())))] ^= char(1 + random_.bounded(255));
            return frame;
        }
        default: return (Frame() + Frame() + Noise(int(random_.bounded(64)))).left(2048);
        }
    }

    QByteArray Frame()
    {
        std::vector<quint16> values(random_.bounded(256));
        for (quint16& v : values)
            v = quint16(random_.bounded(65536));
        return EncodeChannelFrame(quint16(random_.bounded(65536)), values);
    }

private:
    QByteArray Noise(int size)
    {
        QByteArray bytes(size, '\0');
        for (char& b : bytes)
            b = char(random_.bounded(256));
        return bytes;
    }
    QRandomGenerator random_;
};

} // namespace

class FrameFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void crc16MatchesTheBitwiseCrc();
    void scanStaysInsideTheBlock();
    void damagedFramesAreRefused();
    void decodeFrameOnRandomBlocks();
};

void FrameFuzzTest::crc16MatchesTheBitwiseCrc()
{
    QRandomGenerator random(1);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes(int(random.bounded(2049)), '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        const Exact block(bytes);
        const quint16 c = BitwiseModbusCrc(block.data.get(), block.size);
        QCOMPARE(Crc16(block.data.get(), std::size_t(block.size)), quint16(c << 8 | c >> 8));
    }
}

void FrameFuzzTest::scanStaysInsideTheBlock()
{
    Blocks blocks(2);
    int frames = 0, incomplete = 0, refused = 0;
    for (int round = 0; round < 50000; ++round) {
        const Exact block(blocks.Next());
        const QByteArrayView bytes = block.View();
        ChannelFrame frame;
        switch (ScanChannelFrame(bytes, frame)) {
        case FrameScan::Frame: {
            ++frames;
            QVERIFY(frame.Length() <= bytes.size());
            // What was decoded is what the bytes say: the device ID, and the values with
            // their checksum.
            const QByteArray again = EncodeChannelFrame(frame.deviceId, frame.channels);
            QCOMPARE(QByteArrayView(again).sliced(4, 2), bytes.sliced(4, 2));
            QCOMPARE(QByteArrayView(again).sliced(8, 1), bytes.sliced(8, 1));
            QCOMPARE(QByteArrayView(again).sliced(10, again.size() - 12), bytes.sliced(10, again.size() - 12));
            break;
        }
        case FrameScan::Incomplete:
            ++incomplete;
            QVERIFY(bytes.size() < 9 || bytes.size() < ChannelFrameLength(quint8(bytes[8])));
            break;
        case FrameScan::NotAFrame: ++refused; break;
        }
    }
    // Every kind was met often.
    QVERIFY(frames > 5000 && incomplete > 5000 && refused > 5000);
}

void FrameFuzzTest::damagedFramesAreRefused()
{
    Blocks blocks(3);
    QRandomGenerator random(5);
    for (int round = 0; round < 5000; ++round) {
        const QByteArray frame = blocks.Frame();
        const int n = quint8(frame[8]);
        // One changed byte anywhere but the count and the trailer is always caught: the
        // header and the type are compared, the rest is under the checksum.
        const int at = int(random.bounded(quint32(10 + 2 * n + 2)));
        if (at == 8)
            continue;
        QByteArray damaged = frame;
        damaged[at] = char(damaged[at] ^ char(1 + random.bounded(255)));
        const Exact block(damaged);
        ChannelFrame decoded;
        QCOMPARE(ScanChannelFrame(block.View(), decoded), FrameScan::NotAFrame);
    }
}

void FrameFuzzTest::decodeFrameOnRandomBlocks()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    Blocks blocks(4);
    for (int round = 0; round < 3000; ++round) {
        const QByteArray block = blocks.Next();
        form.outputPanel->log->clear();
        form.station.Upload().TakeBlock(block);
        ChannelFrame frame;
        const bool decoded = ScanChannelFrame(block, frame) == FrameScan::Frame;
        QCOMPARE(form.outputPanel->log->LineCount(), decoded ? 3 + int(frame.channels.size()) : 2);
        QCOMPARE(form.outputPanel->log->Line(1), "Received data:" + DecimalDump(block));
    }
    QVERIFY(station.messages.isEmpty());
}

QTEST_MAIN(FrameFuzzTest)
#include "FrameFuzz_test.moc"
