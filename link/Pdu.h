#pragma once
// The protocol data units of the requests both lines make, and the judgement of a reply's
// PDU against its request: the same on the serial line and on the network.
#include "link/ModbusLine.h"

#include <QtGlobal>
#include <vector>

// Function 1 to 4: `count` registers or bits from `start`.
std::vector<quint8> ReadPdu(int function, int start, int count);
std::vector<quint8> WriteRegisterPdu(int reg, int value);
std::vector<quint8> WriteCoilPdu(int coil, bool on);
std::vector<quint8> WriteRegistersPdu(int start, const std::vector<quint16>& values);

// The reply's PDU to `request`: sets o.failure to Exception (with its code) or WrongReply
// when it is not the answer asked for; leaves it alone when it is.
void JudgeReply(const std::vector<quint8>& request, const std::vector<quint8>& reply, RequestOutcome& o);

// The registers of a good reply to a read of registers.
void AppendRegisters(const std::vector<quint8>& reply, std::vector<quint16>& values);
// The `count` bits of a good reply to a read of bits, one value (0 or 1) per bit.
std::vector<quint16> UnpackBits(const std::vector<quint8>& reply, int count);

// The length of the RTU reply whose first bytes (slave, function, byte count) are at
// `adu`, as the protocol frames it by its function; at most 256.
int RtuReplyLength(const quint8* adu);
