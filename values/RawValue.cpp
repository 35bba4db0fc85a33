/*
 * Turns registers in wire order into a typed number and back. Both directions pass through a
 * quint64 bit pattern with the most significant register on top: DecodeRaw gathers it and reads it
 * as the type, EncodeRaw builds it and lays it out again. For types of several registers the word
 * order is split into two independent choices, reversed registers and swapped bytes, which
 * WireToBits and BitsToWire share, so that one undoes the other.
 */
#include "values/RawValue.h"

#include <QLocale>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

bool Reversed(WordOrder order)
{
    return order == WordOrder::CDAB || order == WordOrder::DCBA;
}

bool BytesSwapped(WordOrder order)
{
    return order == WordOrder::BADC || order == WordOrder::DCBA;
}

quint16 Swap(quint16 word)
{
    return quint16((word << 8) | (word >> 8));
}

RawDecode Failed(const QString& reason)
{
    RawDecode d;
    d.reason = reason;
    return d;
}

RawDecode Good(RawNumber raw)
{
    RawDecode d;
    d.ok = true;
    d.raw = raw;
    return d;
}

} // namespace

double RawNumber::ToDouble() const
{
    return std::visit([](auto v) { return double(v); }, number);
}

QString RawNumber::Text() const
{
    if (const auto* u = std::get_if<quint64>(&number))
        return QString::number(*u);
    if (const auto* s = std::get_if<qint64>(&number))
        return QString::number(*s);
    return QString::number(std::get<double>(number), 'g', QLocale::FloatingPointShortest);
}

quint64 WireToBits(std::span<const quint16> registers, WordOrder order)
{
    const size_t n = registers.size();
    quint64 bits = 0;
    // Registers 2000 47F1 in CDAB are taken from the end, 47F1 first, and give 47F12000, the f32
    // 123456.
    for (size_t k = 0; k < n; ++k) {
        // CDAB and DCBA carry the least significant register first.
        quint16 word = registers[Reversed(order) ? n - 1 - k : k];
        if (BytesSwapped(order))
            word = Swap(word);
        bits = (bits << 16) | word;
    }
    return bits;
}

std::vector<quint16> BitsToWire(quint64 bits, int count, WordOrder order)
{
    std::vector<quint16> wire(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Register k of the value, most significant first.
        quint16 word = quint16(bits >> (16 * (count - 1 - k)));
        if (BytesSwapped(order))
            word = Swap(word);
        wire[size_t(Reversed(order) ? count - 1 - k : k)] = word;
    }
    return wire;
}

RawDecode DecodeRaw(const ValueKeys& keys, std::span<const quint16> registers)
{
    if (!keys.undecodable.isEmpty())
        return Failed(keys.undecodable);
    const int count = RegisterCount(keys.data_type);
    if (registers.size() < size_t(count))
        return Failed(QStringLiteral("%1 registers needed, %2 read").arg(count).arg(registers.size()));
    // A one-register type ignores the word order, byte swap included. Registers beyond the count
    // are left out.
    const quint64 bits = count == 1 ? registers[0] : WireToBits(registers.first(size_t(count)), keys.word_order);
    switch (keys.data_type) {
    case DataType::U16:
    case DataType::U32:
    case DataType::U64: return Good({bits});
    // The cut to 16 bits and the signed step extend the sign: FF33 becomes -205, not 65331.
    case DataType::S16: return Good({qint64(qint16(quint16(bits)))});
    case DataType::S32: return Good({qint64(qint32(quint32(bits)))});
    case DataType::S64: return Good({std::bit_cast<qint64>(bits)});
    case DataType::F32:
    case DataType::F64: {
        const double v = keys.data_type == DataType::F32 ? double(std::bit_cast<float>(quint32(bits)))
                                                          : std::bit_cast<double>(bits);
        // Infinities are refused along with NaN.
        if (!std::isfinite(v))
            return Failed(QStringLiteral("not a number"));
        return Good({v});
    }
    case DataType::Bit:
        // Checked before the shift below, which needs a count within the width of the pattern.
        if (keys.bit_number < 0 || keys.bit_number > ValueLimits::MaxBitNumber)
            return Failed(QStringLiteral("bit_number %1 is not 0 to %2").arg(keys.bit_number).arg(ValueLimits::MaxBitNumber));
        return Good({quint64((bits >> keys.bit_number) & 1)});
    }
    return Failed(QStringLiteral("not a type"));
}

RawDecode DecodeBit(const ValueKeys& keys, quint16 bit)
{
    if (!keys.undecodable.isEmpty())
        return Failed(keys.undecodable);
    return Good({quint64(bit ? 1 : 0)});
}

std::vector<quint16> EncodeRaw(const ValueKeys& keys, const RawNumber& raw, quint16 current)
{
    // A negative integer keeps its two's complement pattern and later loses only high copies of
    // the sign: -205 ends in FF33, which is what an s16 register gets.
    quint64 bits = 0;
    if (const auto* u = std::get_if<quint64>(&raw.number))
        bits = *u;
    else if (const auto* s = std::get_if<qint64>(&raw.number))
        bits = quint64(*s);
    else if (!IsFloat(keys.data_type))
        bits = quint64(std::llround(std::get<double>(raw.number)));
    const double real = raw.ToDouble();
    // The float types replace the pattern with that of the number itself, so an integer 5 is
    // written as 5.0 and not as the bits of 5.
    switch (keys.data_type) {
    case DataType::F32: bits = std::bit_cast<quint32>(float(real)); break;
    case DataType::F64: bits = std::bit_cast<quint64>(real); break;
    case DataType::Bit: {
        // The & 15 keeps the shift inside the register. With current 0005, setting bit 1 sends
        // 0007 and clearing bit 0 sends 0004.
        const quint16 mask = quint16(1u << (keys.bit_number & 15));
        return {quint16(bits ? current | mask : current & ~mask)};
    }
    default: break;
    }
    const int count = RegisterCount(keys.data_type);
    // As in DecodeRaw, a single register goes without any byte swap.
    if (count == 1)
        return {quint16(bits)};
    return BitsToWire(bits, count, keys.word_order);
}
