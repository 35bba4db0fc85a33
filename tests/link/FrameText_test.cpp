// The words of the traffic view: what requests and replies say, the bytes in hex, the
// frames read from RTU and TCP bytes, and a frame as one line of text.
#include "link/FrameText.h"

#include <QDateTime>
#include <QtTest>

namespace {

// Builds a test's bytes from hex digits. fromHex skips characters that are not hex digits, so a
// space in a literal only groups digits for the reader: "123456 78" is the four bytes 12 34 56 78.
QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The pointer borrows the array's storage, so the array must outlive the call that reads it. The
// tests pass a named variable together with its own size.
const quint8* Data(const QByteArray& bytes)
{
    return reinterpret_cast<const quint8*>(bytes.constData());
}

} // namespace

class FrameTextTest : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void hex();
    void rtuFrames_data();
    void rtuFrames();
    void tcpFrame();
    void lineOfText();
};

void FrameTextTest::requests_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QString>("text");
    // Function 03, start 0000, count 0014, which is 20. The last address is start + count - 1 =
    // 19, so the range names both ends.
    QTest::newRow("read holding") << Bytes("0300000014") << "read holding 0..19";
    // A count of 1 still reads as a range, with both ends the same: 0064 is 100.
    QTest::newRow("read input") << Bytes("0400640001") << "read input 100..100";
    QTest::newRow("read coils") << Bytes("010000000a") << "read coils 0..9";
    QTest::newRow("read discrete inputs") << Bytes("0200050003") << "read discrete inputs 5..7";
    QTest::newRow("write register") << Bytes("06000504d2") << "write register 5 = 1234";
    // FF00 is the protocol's value for on and 0000 for off, so the text gives the state and not
    // the number.
    QTest::newRow("write coil on") << Bytes("050007ff00") << "write coil 7 on";
    QTest::newRow("write coil off") << Bytes("0500070000") << "write coil 7 off";
    // Start 5, count 2, then a byte count of 4 and the data. The text tells the range 5..6 and
    // leaves the values out.
    QTest::newRow("write registers") << Bytes("100005000204123456 78") << "write registers 5..6";
    QTest::newRow("write coils") << Bytes("0f0000000a02cd01") << "write coils 0..9";
    // A function without words of its own is given by its number in decimal: hex 11 is 17.
    QTest::newRow("another function") << Bytes("11") << "function 17";
    QTest::newRow("cut short") << Bytes("0300") << "truncated";
    // With no bytes there is not even a function code, so the size has to be looked at before the
    // first byte is.
    QTest::newRow("nothing") << QByteArray() << "truncated";
}

void FrameTextTest::requests()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QString, text);
    QCOMPARE(DescribeRequest(Data(pdu), size_t(pdu.size())), text);
}

void FrameTextTest::replies_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QString>("text");
    // A read reply carries no address, only a byte count, so the text can tell how many registers
    // came but not which: 4 bytes are 2 registers.
    QTest::newRow("registers") << Bytes("0304000a000b") << "2 registers";
    QTest::newRow("twenty registers") << (Bytes("0328") + QByteArray(40, '\0')) << "20 registers";
    // The byte count says 4 and only 2 bytes follow, so both numbers are told in place of a
    // register count.
    QTest::newRow("fewer than announced") << Bytes("0304000a") << "2 bytes, 4 announced";
    // Here the byte count agrees with the data, yet one byte is half a register.
    QTest::newRow("odd count") << Bytes("030100") << "1 bytes (odd)";
    // Coils are packed eight to a byte and the reply does not say how many were asked for, so only
    // the bytes are counted.
    QTest::newRow("coils") << Bytes("0102cd01") << "2 bytes of coils";
    // An exception reply has the function code with its top bit set, 83 for function 03, then the
    // exception code.
    QTest::newRow("exception 2") << Bytes("8302") << "exception 2 (illegal data address)";
    QTest::newRow("exception 6") << Bytes("8406") << "exception 6 (server device busy)";
    QTest::newRow("exception without a name") << Bytes("8321") << "exception 33";
    QTest::newRow("exception cut") << Bytes("83") << "truncated";
    QTest::newRow("register written") << Bytes("06000504d2") << "register 5 = 1234";
    QTest::newRow("coil written") << Bytes("050007ff00") << "coil 7 on";
    QTest::newRow("registers written") << Bytes("1000050002") << "wrote registers 5..6";
    QTest::newRow("another function") << Bytes("2b0e") << "function 43";
}

void FrameTextTest::replies()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QString, text);
    QCOMPARE(DescribeReply(Data(pdu), size_t(pdu.size())), text);
}

void FrameTextTest::hex()
{
    // The space falls inside the byte 45. The digits are paired across it, so the last two bytes
    // are still 45 and C5.
    QCOMPARE(HexText(Bytes("0103000000144 5c5")), QStringLiteral("01 03 00 00 00 14 45 C5"));
    QCOMPARE(HexText(QByteArray()), QString());
    // A frame kept in part says so.
    QCOMPARE(HexText(Bytes("abcd"), 300), QStringLiteral("AB CD \u2026"));
}

void FrameTextTest::rtuFrames_data()
{
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("adu");
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("decoding");
    QTest::newRow("request") << true << Bytes("010300000014 45c5") << 1 << 3 << "read holding 0..19";
    // The last two bytes are the CRC and stay out of the decoding. Counted as data they would make
    // 4 bytes against the 2 announced.
    QTest::newRow("reply") << false << Bytes("0103020009 7842") << 1 << 3 << "1 register";
    // The function is shown without the exception bit: 83 gives 3.
    QTest::newRow("exception") << false << Bytes("078302 20f0") << 7 << 3 << "exception 2 (illegal data address)";
    QTest::newRow("two bytes only") << false << Bytes("0103") << 1 << 3 << "truncated";
    // One byte holds the slave but no function, which is then -1.
    QTest::newRow("one byte") << false << Bytes("01") << 1 << -1 << "truncated";
}

void FrameTextTest::rtuFrames()
{
    QFETCH(bool, sent);
    QFETCH(QByteArray, adu);
    QFETCH(int, slave);
    QFETCH(int, function);
    QFETCH(QString, decoding);
    const LineFrame frame =
        RtuFrame(sent ? FrameDirection::Sent : FrameDirection::Received, Data(adu), size_t(adu.size()));
    QCOMPARE(frame.slave, slave);
    QCOMPARE(frame.function, function);
    QCOMPARE(frame.decoding, decoding);
    QCOMPARE(frame.bytes, adu);
    QCOMPARE(frame.length, adu.size());
}

void FrameTextTest::tcpFrame()
{
    // The MBAP header (transaction 5, protocol 0, length 6, unit 9), then the PDU.
    const QByteArray adu = Bytes("000500000006 09 0300000014");
    const LineFrame frame = TcpFrame(FrameDirection::Sent, Data(adu), size_t(adu.size()));
    QCOMPARE(frame.slave, 9);
    QCOMPARE(frame.function, 3);
    QCOMPARE(frame.decoding, QStringLiteral("read holding 0..19"));
    QCOMPARE(frame.bytes, adu);

    // 300 bytes: the first 260 kept, the length told.
    const QByteArray big(300, char(0x11));
    const LineFrame cut = TcpFrame(FrameDirection::Received, Data(big), size_t(big.size()));
    QCOMPARE(cut.bytes.size(), LineFrame::kMaxBytes);
    QCOMPARE(cut.length, 300);
}

void FrameTextTest::lineOfText()
{
    const QByteArray adu = Bytes("010300000014 45c5");
    LineFrame frame = RtuFrame(FrameDirection::Sent, Data(adu), size_t(adu.size()));
    frame.msecs = QDateTime(QDate(2026, 3, 4), QTime(14, 2, 10, 123)).toMSecsSinceEpoch();
    // Six columns parted by tabs: time, direction, slave, function, bytes, decoding.
    QCOMPARE(FrameLine(frame), QStringLiteral("14:02:10.123\tsent\t1\t3\t01 03 00 00 00 14 45 C5\tread holding 0..19"));
    const LineFrame event = EventFrame(QStringLiteral("no answer after 500 ms"), 4);
    QCOMPARE(DirectionText(event), QStringLiteral("no answer after 500 ms"));
    // An event's text takes the direction's column, and the empty function, bytes and decoding
    // keep their tabs. The test sets no time for this frame, so it looks only for what follows the
    // time.
    QVERIFY(FrameLine(event).contains(QStringLiteral("\tno answer after 500 ms\t4\t\t\t")));
}

QTEST_GUILESS_MAIN(FrameTextTest)
#include "FrameText_test.moc"
