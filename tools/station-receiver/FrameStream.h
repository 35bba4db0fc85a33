#pragma once
// Cuts the bytes of one connection into channel frames and the bytes between them.
// TCP keeps no block bounds, so a frame may come in pieces and several may come at
// once; bytes that begin a frame wait for the rest until the connection has been quiet
// for a while (Flush).
#include "upload/ChannelFrame.h"

#include <QByteArray>
#include <functional>

class FrameStream {
public:
    // Called for every frame with a good checksum, in order.
    std::function<void(const ChannelFrame&)> onFrame;
    // Called for every run of bytes that is no such frame, in order.
    std::function<void(const QByteArray&)> onUndecodable;

    void Append(const QByteArray& bytes);
    // Takes what waits as it is: a frame not completed by now never will be.
    void Flush();
    // Something waits for more bytes or for Flush.
    bool Waiting() const { return !pending_.isEmpty() || !undecodable_.isEmpty(); }

private:
    void Cut(bool flushing);
    void EndUndecodable();

    QByteArray pending_;
    QByteArray undecodable_;
};
