/*
 * Turns Modbus frames into log entries and the entries into lines of text. RtuFrame and TcpFrame
 * strip their own framing and pass the bare PDU to DescribeRequest or DescribeReply, depending on
 * the direction. EventFrame makes an entry for something that is no frame of its own. FrameLine
 * later joins the fields with tabs, taking the decoding from the entry as it was made. Short or
 * odd frames still get a text, since lengths are checked before the PDU's bytes are read.
 */
#include "link/FrameText.h"

#include "link/ModbusLine.h"

#include <QDateTime>
#include <algorithm>

namespace {

// Modbus sends the high byte first: 0x01 0x2C is 300. The caller must have checked that two bytes
// are there.
int Word(const quint8* p)
{
    return (p[0] << 8) | p[1];
}

// Both ends are included: start 100 and count 3 give 100..102. Callers raise a count of 0 to 1, as
// the end would otherwise lie before the start.
QString Range(const char* what, int start, int count)
{
    return QStringLiteral("%1 %2..%3").arg(QLatin1String(what)).arg(start).arg(start + count - 1);
}

const char* TableName(int function)
{
    switch (function) {
    case 1: return "coils";
    case 2: return "discrete inputs";
    case 3: return "holding";
    case 4: return "input";
    default: return "";
    }
}

QString Truncated()
{
    return QStringLiteral("truncated");
}

QString OtherFunction(int function)
{
    return QStringLiteral("function %1").arg(function);
}

// Caps the copy; the frame's full length is stored beside it, so that HexText can tell that bytes
// were left out.
QByteArray Kept(const quint8* data, std::size_t length)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(std::min<std::size_t>(length, LineFrame::kMaxBytes)));
}

} // namespace

QString DescribeRequest(const quint8* pdu, std::size_t length)
{
    if (length < 1)
        return Truncated();
    const int function = pdu[0];
    const bool known = function == 1 || function == 2 || function == 3 || function == 4 || function == 5
        || function == 6 || function == 15 || function == 16;
    // Tested before the length, so that a short frame with another function code is still named by
    // its number.
    if (!known)
        return OtherFunction(function);
    // The function code and two words make five bytes, which is enough for every request named
    // here; the data after them in functions 15 and 16 is not decoded. The bytes 03 00 64 00 02
    // read as "read holding 100..101".
    if (length < 5)
        return Truncated();
    const int first = Word(pdu + 1);
    const int second = Word(pdu + 3);
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: return QStringLiteral("read ") + Range(TableName(function), first, std::max(second, 1));
    // A coil is written with 0xFF00 for on and 0 for off; another value shows as a question mark.
    case 5: return QStringLiteral("write coil %1 %2").arg(first).arg(second == 0xFF00 ? "on" : second == 0 ? "off" : "?");
    case 6: return QStringLiteral("write register %1 = %2").arg(first).arg(second);
    case 15: return QStringLiteral("write ") + Range("coils", first, std::max(second, 1));
    default: return QStringLiteral("write ") + Range("registers", first, std::max(second, 1));
    }
}

QString DescribeReply(const quint8* pdu, std::size_t length)
{
    if (length < 1)
        return Truncated();
    const int function = pdu[0];
    // The high bit of the function code marks an exception reply, whose second byte is the
    // exception code.
    if (function & 0x80) {
        if (length < 2)
            return Truncated();
        return FailureText(RequestOutcome{LineFailure::Exception, pdu[1], {}, 0});
    }
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: {
        if (length < 2)
            return Truncated();
        const int bytes = pdu[1];
        // The byte count must match the data exactly. A reply of 03 04 with two data bytes gives
        // "2 bytes, 4 announced".
        if (length != std::size_t(2 + bytes))
            return QStringLiteral("%1 bytes, %2 announced").arg(int(length) - 2).arg(bytes);
        if (function >= 3)
            return bytes % 2    ? QStringLiteral("%1 bytes (odd)").arg(bytes)
                : bytes == 2 ? QStringLiteral("1 register")
                             : QStringLiteral("%1 registers").arg(bytes / 2);
        // Coils and discrete inputs come packed as bits and the reply does not say how many were
        // asked for, so the bytes are given instead.
        return QStringLiteral("%1 bytes of %2").arg(bytes).arg(QLatin1String(TableName(function)));
    }
    case 5:
    case 6:
        if (length < 5)
            return Truncated();
        return function == 5 ? QStringLiteral("coil %1 %2").arg(Word(pdu + 1)).arg(Word(pdu + 3) ? "on" : "off")
                             : QStringLiteral("register %1 = %2").arg(Word(pdu + 1)).arg(Word(pdu + 3));
    case 15:
    case 16:
        if (length < 5)
            return Truncated();
        // The reply to a multiple write repeats the start and the count, not the values.
        return QStringLiteral("wrote ") + Range(function == 15 ? "coils" : "registers", Word(pdu + 1), std::max(Word(pdu + 3), 1));
    default: return OtherFunction(function);
    }
}

QString HexText(const QByteArray& bytes, int length)
{
    QString text;
    text.reserve(bytes.size() * 3 + 2);
    static const char digits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            text += QLatin1Char(' ');
        // Unsigned first: a plain char may be negative from 0x80 up, and the shift would then give
        // a negative index into the digits.
        const auto b = quint8(bytes[i]);
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0xF]);
    }
    // More bytes on the line than were kept are shown by an ellipsis.
    if (length > bytes.size())
        text += QStringLiteral(" \u2026");
    return text;
}

QString DirectionText(const LineFrame& frame)
{
    switch (frame.direction) {
    case FrameDirection::Sent: return QStringLiteral("sent");
    case FrameDirection::Received: return QStringLiteral("received");
    case FrameDirection::Event: return frame.event;
    }
    return QString();
}

QString FrameTimeText(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString FrameLine(const LineFrame& frame)
{
    // An unknown slave or function is negative and leaves its column empty, but the tabs stay, so
    // the later columns keep their places.
    const QString tab = QStringLiteral("\t");
    return FrameTimeText(frame.msecs) + tab + DirectionText(frame) + tab
        + (frame.slave >= 0 ? QString::number(frame.slave) : QString()) + tab
        + (frame.function >= 0 ? QString::number(frame.function) : QString()) + tab
        + HexText(frame.bytes, frame.length) + tab + frame.decoding;
}

LineFrame RtuFrame(FrameDirection direction, const quint8* adu, std::size_t length)
{
    LineFrame frame;
    frame.msecs = QDateTime::currentMSecsSinceEpoch();
    frame.direction = direction;
    frame.bytes = Kept(adu, length);
    frame.length = int(length);
    if (length >= 1)
        frame.slave = adu[0];
    // Without the exception bit, so that a reply of 0x83 is listed under function 3 like its
    // request.
    if (length >= 2)
        frame.function = adu[1] & 0x7F;
    // The PDU lies between the slave address and the two bytes of the CRC.
    const std::size_t pdu = length >= 4 ? length - 3 : (length > 1 ? length - 1 : 0);
    // An eight-byte read request leaves a PDU of five bytes. Frames under four bytes are too short
    // for address, function and CRC, so whatever follows the address is passed on.
    frame.decoding = direction == FrameDirection::Sent ? DescribeRequest(adu + 1, pdu) : DescribeReply(adu + 1, pdu);
    return frame;
}

LineFrame TcpFrame(FrameDirection direction, const quint8* adu, std::size_t length)
{
    LineFrame frame;
    frame.msecs = QDateTime::currentMSecsSinceEpoch();
    frame.direction = direction;
    frame.bytes = Kept(adu, length);
    frame.length = int(length);
    // The Modbus TCP header is seven bytes long and ends with the unit identifier, which takes the
    // place of the slave address. There is no CRC to cut off at the end.
    constexpr std::size_t kHeader = 7;
    if (length >= kHeader)
        frame.slave = adu[6];
    if (length > kHeader)
        frame.function = adu[kHeader] & 0x7F;
    const std::size_t pdu = length > kHeader ? length - kHeader : 0;
    frame.decoding = direction == FrameDirection::Sent ? DescribeRequest(adu + kHeader, pdu)
                                                       : DescribeReply(adu + kHeader, pdu);
    return frame;
}

LineFrame EventFrame(const QString& event, int slave, const QByteArray& bytes, int length)
{
    LineFrame frame;
    frame.msecs = QDateTime::currentMSecsSinceEpoch();
    frame.direction = FrameDirection::Event;
    frame.event = event;
    frame.slave = slave;
    frame.bytes = bytes.left(LineFrame::kMaxBytes);
    // A negative length means that the bytes given are the whole. Their size is taken before the
    // cut, so that HexText still marks what was dropped.
    frame.length = length < 0 ? int(bytes.size()) : length;
    return frame;
}
