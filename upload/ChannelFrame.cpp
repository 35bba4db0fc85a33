/*
 * Decodes the channel frame at the start of a buffer and builds such frames from values. Both
 * directions share the layout constants and the checksum range, so a frame built here scans back
 * as a whole one. No state is kept between calls: an incomplete buffer has to be scanned again
 * from its first byte once it has grown.
 */
#include "upload/ChannelFrame.h"

#include "base/Crc16.h"

#include <algorithm>

namespace {

using namespace ChannelFrameLayout;

constexpr quint8 kHeader[2] = {0xAA, 0x55};
constexpr quint8 kTrailer[2] = {0x55, 0xAA};

quint8 ByteAt(QByteArrayView bytes, qsizetype offset)
{
    // Plain char may be signed; without the cast AA would read as -86 and never match the header.
    return quint8(bytes[offset]);
}

quint16 WordAt(QByteArrayView bytes, qsizetype offset)
{
    return quint16(ByteAt(bytes, offset) | ByteAt(bytes, offset + 1) << 8);
}

void AppendWord(QByteArray& out, quint16 word)
{
    out.append(char(word & 0xFF));
    out.append(char(word >> 8));
}

} // namespace

FrameScan ScanChannelFrame(QByteArrayView bytes, ChannelFrame& frame)
{
    // Wrong bytes are reported before missing ones: a lone 41 is NotAFrame, while a lone AA or an
    // empty buffer is Incomplete.
    const qsizetype size = bytes.size();
    // Header and type, as far as they have come.
    for (qsizetype i = 0; i < 2 && i < size; ++i)
        if (ByteAt(bytes, i) != kHeader[i])
            return FrameScan::NotAFrame;
    if (size > TypeOffset && ByteAt(bytes, TypeOffset) != Type)
        return FrameScan::NotAFrame;
    if (size <= CountOffset)
        return FrameScan::Incomplete;
    const int n = ByteAt(bytes, CountOffset);
    const qsizetype length = ChannelFrameLength(n);
    if (size < length)
        return FrameScan::Incomplete;

    // With n = 3 the checksum sits at offset 16 and covers the 14 bytes from 2 to 15.
    const qsizetype checksumAt = HeaderBytes + 2 * n;
    const quint16 crc = Crc16(bytes.sliced(ChecksumStart, checksumAt - ChecksumStart));
    if (ByteAt(bytes, checksumAt) != (crc & 0xFF) || ByteAt(bytes, checksumAt + 1) != (crc >> 8))
        return FrameScan::NotAFrame;

    frame.deviceId = WordAt(bytes, 4);
    // Resizing also drops channels left in a reused frame; n = 0 leaves none.
    frame.channels.resize(std::size_t(n));
    for (int k = 0; k < n; ++k)
        frame.channels[std::size_t(k)] = WordAt(bytes, HeaderBytes + 2 * k);
    return FrameScan::Frame;
}

QByteArray EncodeChannelFrame(quint16 deviceId, const std::vector<quint16>& values)
{
    // A count takes one byte; more values than 255 would not fit a frame.
    const int n = int(std::min<std::size_t>(values.size(), 255));
    QByteArray out;
    out.reserve(ChannelFrameLength(n));
    out.append(reinterpret_cast<const char*>(kHeader), 2);
    out.append(2, '\0');
    AppendWord(out, deviceId);
    out.append(char(Type));
    out.append('\0');
    out.append(char(n));
    out.append('\0');
    for (int k = 0; k < n; ++k)
        AppendWord(out, values[std::size_t(k)]);
    // Must run before the checksum and trailer are appended, because the slice reaches to the end
    // of what is built so far.
    const quint16 crc = Crc16(QByteArrayView(out).sliced(ChecksumStart));
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    out.append(reinterpret_cast<const char*>(kTrailer), 2);
    return out;
}

QByteArray UploadFrame(quint16 deviceId, quint16 value)
{
    return EncodeChannelFrame(deviceId, {value});
}

QString DecimalDump(QByteArrayView bytes)
{
    QString dump;
    // At most a blank and three digits for each byte.
    dump.reserve(bytes.size() * 4);
    for (const char byte : bytes) {
        dump.append(QLatin1Char(' '));
        dump.append(QString::number(quint8(byte)));
    }
    return dump;
}
