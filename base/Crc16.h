#pragma once
// The Modbus CRC-16 (reflected polynomial 0xA001, register starting at 0xFFFF, no final
// XOR), computed with the two tables of the Modbus serial-line guide.
//
// The result comes with its two bytes exchanged: for a CRC C, Crc16 returns
// (low byte of C) * 256 + (high byte of C). Frames of the server upload carry the
// result's low byte first, so on the wire C stands high byte first, the reverse of a
// Modbus RTU message. Over "123456789" C is 0x4B37 and Crc16 returns 0x374B; over
// nothing it returns 0xFFFF.
#include <QByteArrayView>
#include <QtGlobal>
#include <cstddef>

quint16 Crc16(const quint8* data, std::size_t length);

inline quint16 Crc16(QByteArrayView bytes)
{
    return Crc16(reinterpret_cast<const quint8*>(bytes.data()), std::size_t(bytes.size()));
}
