#pragma once
// Registers to the number they hold and back, per data type and word order, as pure
// functions. The byte work is our own: libmodbus's float helpers name the word orders
// the other way round from the keys.
#include "config/ValueKeys.h"

#include <QString>
#include <QtGlobal>
#include <span>
#include <variant>
#include <vector>

// The number one value's registers hold, exactly: a u64 or s64 keeps all its bits.
struct RawNumber {
    std::variant<quint64, qint64, double> number = quint64(0);

    double ToDouble() const;
    // The exact decimal of an integer; a real as the shortest text that reads back.
    QString Text() const;
    bool operator==(const RawNumber&) const = default;
};

struct RawDecode {
    bool ok = false;
    RawNumber raw;
    QString reason; // a failed decode: "not a number", "2 registers needed, 1 read", ...
};

// The registers in wire order (as a read returned them) to the value's bytes, most
// significant first: 2 or 4 registers; the order of the keys.
quint64 WireToBits(std::span<const quint16> registers, WordOrder order);
// The other way: the `count` (2 or 4) registers that carry `bits` in the word order.
std::vector<quint16> BitsToWire(quint64 bits, int count, WordOrder order);

// The raw number of `registers` (the first RegisterCount(type) of them count). NaN and
// the infinities of f32 and f64 fail as "not a number"; keys with a problem fail with
// it (keys.undecodable).
RawDecode DecodeRaw(const ValueKeys& keys, std::span<const quint16> registers);
// A coil or discrete input read (0 or 1) as its raw number.
RawDecode DecodeBit(const ValueKeys& keys, quint16 bit);

// The registers of a raw number in the keys' word order. `current`: for data_type bit,
// the register as it is now, whose other bits stay.
std::vector<quint16> EncodeRaw(const ValueKeys& keys, const RawNumber& raw, quint16 current = 0);
