#pragma once
// The channel frame that devices push on the serial line, and the 16-byte upload frame
// of one polled value, which is a channel frame with one channel:
//
//   offset 0, 1           AA 55
//   2, 3                  not interpreted (00 00 when the station builds a frame)
//   4, 5                  device ID, low byte first
//   6                     frame type, 07
//   7                     not interpreted (00)
//   8                     n, the channel count (0 to 255)
//   9                     not interpreted (00)
//   10 + 2(k-1), +1       value of channel k, low byte first
//   10 + 2n, 11 + 2n      Crc16 over offsets 2 to 9 + 2n, the result's low byte first
//   12 + 2n, 13 + 2n      55 AA, not examined
//
// Functions of bytes only; the receiver and the upload call them and then log or send.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace ChannelFrameLayout {
constexpr qsizetype HeaderBytes = 10; // up to the first channel value
constexpr qsizetype TrailerBytes = 4; // checksum and 55 AA
constexpr quint8 Type = 0x07;
constexpr qsizetype TypeOffset = 6;
constexpr qsizetype CountOffset = 8;
constexpr qsizetype ChecksumStart = 2; // the two header bytes are outside the checksum
} // namespace ChannelFrameLayout

// The length of a frame of n channels: 14 + 2n.
constexpr qsizetype ChannelFrameLength(int channels)
{
    return ChannelFrameLayout::HeaderBytes + 2 * qsizetype(channels) + ChannelFrameLayout::TrailerBytes;
}

// The upload frame of one polled value is always this long.
constexpr qsizetype UploadFrameLength = ChannelFrameLength(1);

struct ChannelFrame {
    quint16 deviceId = 0;
    std::vector<quint16> channels;
    qsizetype Length() const { return ChannelFrameLength(int(channels.size())); }
};

// What the first bytes of a buffer are.
enum class FrameScan {
    Frame,      // a whole channel frame with a good checksum
    Incomplete, // no wrong byte so far, but shorter than the frame its count announces
    NotAFrame,  // wrong header, wrong type or wrong checksum
};

// Looks at the frame that the buffer begins with; bytes after it are not looked at.
// Reads only within the buffer: a frame is decoded only when all of it, its trailer
// included, lies there. `frame` is filled for FrameScan::Frame only.
FrameScan ScanChannelFrame(QByteArrayView bytes, ChannelFrame& frame);

// The frame for a device and its channel values, bytes 2, 3, 7 and 9 zero.
QByteArray EncodeChannelFrame(quint16 deviceId, const std::vector<quint16>& values);
// The upload frame of one polled value.
QByteArray UploadFrame(quint16 deviceId, quint16 value);

// Each byte as a blank and its decimal value: " 170 85 0".
QString DecimalDump(QByteArrayView bytes);
