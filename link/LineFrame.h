#pragma once
// One frame on the line as the traffic view shows it: a request that went out, a reply
// that came in, or an event of the line (a time-out, a bad checksum, bytes dropped).
#include <QByteArray>
#include <QString>
#include <QtGlobal>

enum class FrameDirection : quint8 { Sent, Received, Event };

struct LineFrame {
    // Longer frames keep their first bytes only; `length` says how long they were.
    static constexpr int kMaxBytes = 260;

    qint64 msecs = 0; // wall-clock time, ms since the epoch
    FrameDirection direction = FrameDirection::Event;
    QString event;  // for an event: "no answer after 500 ms", "CRC error", ...
    int slave = -1; // -1: none (a pushed block, a network event)
    int function = -1;
    QByteArray bytes; // as on the wire: RTU with its CRC, TCP with its MBAP header
    int length = 0;   // the frame's whole length in bytes
    QString decoding; // "read holding 0..19", "20 registers", ...
};
