/*
 * Makes a traffic row from a pushed block by scanning its start once and wording the result as the
 * decoding text.
 */
#include "upload/PushedFrame.h"

#include "link/FrameText.h"
#include "upload/ChannelFrame.h"

LineFrame PushedFrame(const QByteArray& block)
{
    LineFrame frame = EventFrame(QString(), -1, block);
    frame.direction = FrameDirection::Received;
    ChannelFrame channels;
    switch (ScanChannelFrame(block, channels)) {
    case FrameScan::Frame: {
        frame.decoding =
            QStringLiteral("channel frame, device %1, %2 channels").arg(channels.deviceId).arg(channels.channels.size());
        // Only the first frame is decoded: a 20-byte block starting with a one-channel frame of 16
        // bytes gets ", 4 bytes more".
        if (channels.Length() < block.size())
            frame.decoding += QStringLiteral(", %1 bytes more").arg(block.size() - channels.Length());
        break;
    }
    case FrameScan::Incomplete: frame.decoding = QStringLiteral("pushed bytes, frame incomplete"); break;
    case FrameScan::NotAFrame: frame.decoding = QStringLiteral("pushed bytes, not a channel frame"); break;
    }
    return frame;
}
