#include "FrameStream.h"

void FrameStream::Append(const QByteArray& bytes)
{
    pending_ += bytes;
    Cut(false);
}

void FrameStream::Flush()
{
    Cut(true);
    EndUndecodable();
}

void FrameStream::Cut(bool flushing)
{
    while (!pending_.isEmpty()) {
        ChannelFrame frame;
        const FrameScan scan = ScanChannelFrame(pending_, frame);
        if (scan == FrameScan::Frame) {
            EndUndecodable();
            pending_.remove(0, frame.Length());
            onFrame(frame);
            continue;
        }
        // The beginning of a frame waits for the rest; it is at most 524 bytes.
        if (scan == FrameScan::Incomplete && !flushing)
            return;
        // No frame starts here: up to the next byte that may start one is undecodable.
        qsizetype next = pending_.indexOf(char(0xAA), 1);
        if (next < 0)
            next = pending_.size();
        undecodable_ += pending_.left(next);
        pending_.remove(0, next);
    }
}

void FrameStream::EndUndecodable()
{
    if (undecodable_.isEmpty())
        return;
    const QByteArray bytes = std::exchange(undecodable_, QByteArray());
    onUndecodable(bytes);
}
