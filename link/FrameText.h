#pragma once
// The words of the traffic view: what a Modbus PDU (function code first) says, the bytes
// in hex, and a whole frame as one line of text.
#include "link/LineFrame.h"

#include <QtGlobal>
#include <cstddef>

// A request: "read holding 0..19", "write register 5 = 1234", "write coil 7 on", ...
QString DescribeRequest(const quint8* pdu, std::size_t length);
// A reply: "20 registers", "exception 2 (illegal data address)", "register 5 = 1234", ...
QString DescribeReply(const quint8* pdu, std::size_t length);
// "01 03 00 00 00 14 45 C5"; a frame cut to its first bytes ends in " …".
QString HexText(const QByteArray& bytes, int length = -1);
// "sent", "received", or the event's words.
QString DirectionText(const LineFrame& frame);
// "14:02:10.123"
QString FrameTimeText(qint64 msecs);
// One frame as a line of text, its fields separated by tabs: time, direction, slave,
// function, bytes, decoding.
QString FrameLine(const LineFrame& frame);

// A frame of the line built from its bytes: an RTU ADU (slave, PDU, CRC) or a TCP ADU
// (MBAP header, PDU); the slave, function and decoding are read from it.
LineFrame RtuFrame(FrameDirection direction, const quint8* adu, std::size_t length);
LineFrame TcpFrame(FrameDirection direction, const quint8* adu, std::size_t length);
// An event of the line (with the bytes it concerns, if any).
LineFrame EventFrame(const QString& event, int slave = -1, const QByteArray& bytes = {}, int length = -1);
