// The byte work of the server upload: the checksum, the upload frame, the scan of a
// pushed channel frame and the decimal dump, on fixed hex frames.
#include "upload/ChannelFrame.h"
#include "base/Crc16.h"

#include <QTest>

namespace {

// CRC-16/MODBUS bit by bit, as a second way to the value the tables give.
quint16 BitwiseModbusCrc(const QByteArray& bytes)
{
    // The register starts at 0xFFFF and shifts right, lowest bit first, which is why the
    // polynomial appears in its reflected form 0xA001. For the text "123456789" this gives 0x4B37.
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

quint16 Swapped(quint16 value)
{
    // The shift happens in int, and the cast drops what lies above 16 bits: 0x4B37 becomes
    // 0x4B3700, then 0x4B374B with the high byte merged in, and finally 0x374B.
    return quint16(value << 8 | value >> 8);
}

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// A frame of n channels built byte by byte with the bitwise CRC: device 0x0102,
// channel k holding 1000 + k.
QByteArray LongFrame(int n)
{
    // After the two header bytes come two zeros, the device ID low byte first (02 01 for 0x0102),
    // the type 07, a zero, the count at offset 8 and another zero. The values start at offset 10,
    // so a whole frame takes 14 + 2n bytes.
    QByteArray body = Hex("0000020107");
    body.append('\0').append(char(n)).append('\0');
    // Values go low byte first: channel 1 holds 1001, or 0x03E9, and is written E9 03.
    for (int k = 1; k <= n; ++k)
        body.append(char((1000 + k) & 0xFF)).append(char((1000 + k) >> 8));
    const quint16 crc = BitwiseModbusCrc(body);
    // The checksum covers the body without the header, and is written high byte first, unlike the
    // values. Crc16 returns the two bytes exchanged, so its result would go out low byte first.
    return Hex("AA55") + body + char(crc >> 8) + char(crc & 0xFF) + Hex("55AA");
}

// These must stay in step with the values LongFrame writes, since the scan rows compare the two.
std::vector<quint16> LongFrameChannels(int n)
{
    std::vector<quint16> channels;
    for (int k = 1; k <= n; ++k)
        channels.push_back(quint16(1000 + k));
    return channels;
}

// Device 1 with two channels: 2C 01 is 300 and 05 00 is 5. The checksum is C3 2F and the whole
// frame has 18 bytes.
const QByteArray kExample = Hex("AA5500000100070002002C010500C32F55AA");

} // namespace

// QTest needs both types known to the meta-type system before they can serve as data columns.
Q_DECLARE_METATYPE(FrameScan)
Q_DECLARE_METATYPE(std::vector<quint16>)

class ChannelFrameTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot with the one of the same name plus _data, and runs it once for each row
    // added there.
    void crc16_data();
    void crc16();
    void crc16EveryTableEntry();
    void uploadFrame_data();
    void uploadFrame();
    void scan_data();
    void scan();
    void everyShorterPrefixIsIncomplete();
    void decimalDump();
};

void ChannelFrameTest::crc16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    // The usual check value of this CRC is 0x4B37; Crc16 returns it with its bytes exchanged.
    QTest::newRow("123456789") << QByteArray("123456789") << 0x374B;
    // With no input the start value comes back, and exchanging its bytes changes nothing.
    QTest::newRow("nothing") << QByteArray() << 0xFFFF;
    // The checksummed stretches of the two frames the station knows by heart.
    QTest::newRow("upload frame, device 1, value 300") << Hex("00000100070001002C01") << 0x6C80;
    QTest::newRow("channel frame, two channels") << Hex("00000100070002002C010500") << 0x2FC3;
    // A Modbus RTU request, which carries C5 CD: the low byte of C first.
    QTest::newRow("read request 01 03 00 00 00 0A") << Hex("01030000000A") << 0xC5CD;
    // This expectation is computed, not written out, so the row rests on the bitwise version
    // alone; the rows above tie both versions to fixed numbers.
    QTest::newRow("zero bytes") << QByteArray(4, '\0') << int(Swapped(BitwiseModbusCrc(QByteArray(4, '\0'))));
}

void ChannelFrameTest::crc16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QCOMPARE(Crc16(bytes), quint16(expected));
    QCOMPARE(Crc16(bytes), Swapped(BitwiseModbusCrc(bytes)));
}

void ChannelFrameTest::crc16EveryTableEntry()
{
    // One byte b looks up entry b XOR 0xFF of both tables, so these reach all of them.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(Crc16(one), Swapped(BitwiseModbusCrc(one)));
    }
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // The single bytes all start from 0xFFFF. Here each lookup depends on the state left by the
    // byte before it, so a mistake in carrying that state shows up.
    QCOMPARE(Crc16(all), Swapped(BitwiseModbusCrc(all)));
}

void ChannelFrameTest::uploadFrame_data()
{
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");
    // 300 is 0x012C and goes out as 2C 01. The checksum 0x6C80 from the matching crc16 row goes
    // out as 80 6C.
    QTest::newRow("device 1, value 300") << 1 << 300 << Hex("AA5500000100070001002C01806C55AA");
    QTest::newRow("no device_id key (FFFF), value 0") << 0xFFFF << 0 << Hex("AA550000FFFF070001000000473055AA");
    QTest::newRow("device 0, value 65535") << 0 << 65535 << Hex("AA550000000007000100FFFFFC7155AA");
}

void ChannelFrameTest::uploadFrame()
{
    QFETCH(int, deviceId);
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    const QByteArray frame = UploadFrame(quint16(deviceId), quint16(value));
    // Comparing hex text makes a failure print readable bytes.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    QCOMPARE(frame.size(), UploadFrameLength);
}

void ChannelFrameTest::scan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FrameScan>("expected");
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<std::vector<quint16>>("channels");
    const std::vector<quint16> none;
    QTest::newRow("two channels") << kExample << FrameScan::Frame << 1 << std::vector<quint16>{300, 5};
    QTest::newRow("upload frame") << Hex("AA5500000100070001002C01806C55AA") << FrameScan::Frame << 1
                                  << std::vector<quint16>{300};
    // A count of zero is still a valid frame of 14 bytes, with the checksum right after the fixed
    // part.
    QTest::newRow("no channels") << Hex("AA55000034120700000008FD55AA") << FrameScan::Frame << 0x1234 << none;
    QTest::newRow("three channels") << Hex("AA5500000700070003000100020003009CAF55AA") << FrameScan::Frame << 7
                                    << std::vector<quint16>{1, 2, 3};
    // The trailer bytes have to be present, but their values do not decide the outcome: 00 00
    // passes here, while the row with the trailer missing is incomplete.
    QTest::newRow("wrong trailer") << Hex("AA5500000100070002002C010500C32F0000") << FrameScan::Frame << 1
                                   << std::vector<quint16>{300, 5};
    QTest::newRow("two frames: the first")
        << kExample + Hex("AA5500000100070001002C01806C55AA") << FrameScan::Frame << 1 << std::vector<quint16>{300, 5};
    QTest::newRow("bytes after the frame")
        << kExample + Hex("0102") << FrameScan::Frame << 1 << std::vector<quint16>{300, 5};
    QTest::newRow("100 channels, longer than 129 bytes")
        << LongFrame(100) << FrameScan::Frame << 0x0102 << LongFrameChannels(100);
    // 255 is the largest count one byte can hold and gives 524 bytes. Reading the count as a
    // signed char would turn it into -1.
    QTest::newRow("255 channels") << LongFrame(255) << FrameScan::Frame << 0x0102 << LongFrameChannels(255);

    QTest::newRow("the single byte AA") << Hex("AA") << FrameScan::Incomplete << 0 << none;
    QTest::newRow("header only") << Hex("AA55") << FrameScan::Incomplete << 0 << none;
    // Nine bytes just include the count at offset 8, so the scan can tell that 18 are needed.
    QTest::newRow("up to the count") << kExample.left(9) << FrameScan::Incomplete << 0 << none;
    QTest::newRow("trailer missing") << kExample.chopped(2) << FrameScan::Incomplete << 0 << none;
    QTest::newRow("checksum cut") << kExample.chopped(3) << FrameScan::Incomplete << 0 << none;
    QTest::newRow("255 channels announced, 300 bytes")
        << LongFrame(255).left(300) << FrameScan::Incomplete << 0 << none;

    QTest::newRow("empty") << QByteArray() << FrameScan::Incomplete << 0 << none;
    QTest::newRow("single byte 01") << Hex("01") << FrameScan::NotAFrame << 0 << none;
    QTest::newRow("wrong second header byte")
        << Hex("AA5600000100070002002C010500C32F55AA") << FrameScan::NotAFrame << 0 << none;
    QTest::newRow("wrong type") << Hex("AA5500000100080002002C010500C32F55AA") << FrameScan::NotAFrame << 0 << none;
    // Seven bytes are enough to refuse this block: a wrong type outranks the missing rest, so it
    // must not be reported as incomplete.
    QTest::newRow("wrong type, block cut after it") << Hex("AA550000010008") << FrameScan::NotAFrame << 0 << none;
    QTest::newRow("wrong checksum") << Hex("AA5500000100070002002C010500C32E55AA") << FrameScan::NotAFrame << 0 << none;
    QTest::newRow("checksum bytes exchanged")
        << Hex("AA5500000100070002002C0105002FC355AA") << FrameScan::NotAFrame << 0 << none;
    // The second value becomes 6 while the checksum is still the one for 5.
    QTest::newRow("a value changed") << Hex("AA5500000100070002002C010600C32F55AA") << FrameScan::NotAFrame << 0
                                     << none;
    // The scan expects the header at the very first byte and does not search for one further on.
    QTest::newRow("a frame that starts late") << Hex("00") + kExample << FrameScan::NotAFrame << 0 << none;
}

void ChannelFrameTest::scan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FrameScan, expected);
    QFETCH(int, deviceId);
    QFETCH(std::vector<quint16>, channels);
    ChannelFrame frame;
    QCOMPARE(ScanChannelFrame(bytes, frame), expected);
    // For the other outcomes the device and channel columns are fillers, and the contents of frame
    // are not checked.
    if (expected != FrameScan::Frame)
        return;
    QCOMPARE(frame.deviceId, quint16(deviceId));
    QCOMPARE(frame.channels, channels);
    // The frame may be shorter than the block: with two bytes after the example, its length is 18
    // out of 20.
    QVERIFY(frame.Length() <= bytes.size());
    QCOMPARE(frame.Length(), ChannelFrameLength(int(channels.size())));
}

void ChannelFrameTest::everyShorterPrefixIsIncomplete()
{
    for (const QByteArray& whole : {kExample, LongFrame(255)}) {
        // Sizes run from 0 to one byte short of the whole. A refusal at any of them would throw
        // away a good frame that has only partly arrived.
        for (qsizetype size = 0; size < whole.size(); ++size) {
            ChannelFrame frame;
            QCOMPARE(ScanChannelFrame(QByteArrayView(whole).first(size), frame), FrameScan::Incomplete);
        }
    }
}

void ChannelFrameTest::decimalDump()
{
    // Each byte is printed unsigned with a space in front, the first one included, so AA gives "
    // 170" and not -86.
    QCOMPARE(DecimalDump(kExample), QStringLiteral(" 170 85 0 0 1 0 7 0 2 0 44 1 5 0 195 47 85 170"));
    QCOMPARE(DecimalDump(Hex("AA")), QStringLiteral(" 170"));
    QCOMPARE(DecimalDump(Hex("00FF0A")), QStringLiteral(" 0 255 10"));
    QCOMPARE(DecimalDump(QByteArray()), QString());
}

// The functions under test work on plain bytes, so no application object or event loop is created.
QTEST_APPLESS_MAIN(ChannelFrameTest)
#include "ChannelFrame_test.moc"
