/*
 * Builds Modbus request PDUs and checks a reply's PDU against the request it answers. The builders
 * put the function code first and 16-bit fields after it, and JudgeReply reads the count back from
 * that layout, so the two must change together. Judge a reply before unpacking it: the unpackers
 * check neither function nor byte count. No state is kept between calls.
 */
#include "link/Pdu.h"

#include <algorithm>

namespace {

quint16 Word(const quint8* p)
{
    return quint16((p[0] << 8) | p[1]);
}

// High byte first, so 300 goes out as 01 2C. Bits above the low 16 are dropped, so callers check
// ranges beforehand.
void PutWord(std::vector<quint8>& pdu, int value)
{
    pdu.push_back(quint8(value >> 8));
    pdu.push_back(quint8(value & 0xFF));
}

} // namespace

std::vector<quint8> ReadPdu(int function, int start, int count)
{
    std::vector<quint8> pdu{quint8(function)};
    PutWord(pdu, start);
    PutWord(pdu, count);
    return pdu;
}

std::vector<quint8> WriteRegisterPdu(int reg, int value)
{
    std::vector<quint8> pdu{6};
    PutWord(pdu, reg);
    PutWord(pdu, value);
    return pdu;
}

std::vector<quint8> WriteCoilPdu(int coil, bool on)
{
    // On is FF00, off 0000; the reply echoes the request.
    std::vector<quint8> pdu{5};
    PutWord(pdu, coil);
    PutWord(pdu, on ? 0xFF00 : 0);
    return pdu;
}

std::vector<quint8> WriteRegistersPdu(int start, const std::vector<quint16>& values)
{
    std::vector<quint8> pdu{16};
    PutWord(pdu, start);
    PutWord(pdu, int(values.size()));
    // One byte holds this count, so 127 registers (254) is the most that fits; 128 would wrap to
    // 0.
    pdu.push_back(quint8(2 * values.size()));
    for (quint16 v : values)
        PutWord(pdu, v);
    return pdu;
}

void JudgeReply(const std::vector<quint8>& request, const std::vector<quint8>& reply, RequestOutcome& o)
{
    const int function = request[0];
    if (reply.size() == 2 && reply[0] == (function | 0x80)) {
        o.failure = LineFailure::Exception;
        o.exception = reply[1];
        return;
    }
    bool right = false;
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: {
        const int count = Word(request.data() + 3);
        // Bits are rounded up to whole bytes: 10 bits give 17 / 8 = 2.
        const size_t bytes = function <= 2 ? size_t(count + 7) / 8 : size_t(2 * count);
        right = reply.size() >= 2 && reply[0] == function && reply[1] == bytes && reply.size() == 2 + bytes;
        break;
    }
    case 5:
    case 6: right = reply == request; break;
    // The reply is the request's first five bytes: function, start, count.
    default: right = reply.size() == 5 && std::equal(reply.begin(), reply.end(), request.begin()); break;
    }
    if (!right)
        o.failure = LineFailure::WrongReply;
}

void AppendRegisters(const std::vector<quint8>& reply, std::vector<quint16>& values)
{
    for (size_t k = 2; k + 1 < reply.size(); k += 2)
        values.push_back(Word(reply.data() + k));
}

std::vector<quint16> UnpackBits(const std::vector<quint8>& reply, int count)
{
    // Bit 0 of the first byte is the first bit asked for; the padding bits are not values.
    std::vector<quint16> values(static_cast<size_t>(count));
    // Value 9 is bit 1 of reply[3], after the function and byte count.
    for (int k = 0; k < count; ++k)
        values[size_t(k)] = quint16((reply[2 + size_t(k / 8)] >> (k % 8)) & 1);
    return values;
}

int RtuReplyLength(const quint8* adu)
{
    const int function = adu[1];
    int length = 4; // slave, function, CRC
    if (function & 0x80)
        length = 5;
    else if (function >= 1 && function <= 4)
        length = 5 + adu[2];
    else if (function == 5 || function == 6 || function == 15 || function == 16)
        length = 8;
    // A byte count of 255 would give 260, more than the caller's 256-byte buffer.
    return std::min(length, 256);
}
