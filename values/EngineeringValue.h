#pragma once
// A node's engineering value: raw x scale + offset, its text with decimals and unit, and
// the way back for a write. Pure functions of the node's value keys.
#include "config/ValueKeys.h"
#include "values/RawValue.h"

#include <QString>
#include <span>
#include <vector>

struct EngineeringValue {
    bool ok = false;
    RawNumber raw;
    double value = 0; // raw x scale + offset
    QString text;     // as the log and the list show it, unit included
    QString reason;   // a failed decode (RawDecode::reason)
};

// raw x scale + offset.
double EngineeringOf(const ValueKeys& keys, const RawNumber& raw);
// The registers read (in wire order) as the node's value; a failed decode keeps its reason.
EngineeringValue DecodeValue(const ValueKeys& keys, std::span<const quint16> registers);
// A coil or discrete input (0 or 1) as the node's value.
EngineeringValue DecodeBitValue(const ValueKeys& keys, quint16 bit);

// The decimals the text shows: the key's, or without it 0 for an integer type whose
// scale and offset are whole, else as many as the scale and offset need (0.1: 1,
// 0.25: 2; at most ValueLimits::MaxDecimals), for a float at least DefaultFloatDecimals.
int DecimalsOf(const ValueKeys& keys);
// "-20.5 °C"; no unit, no space: "-20.5".
QString FormatValue(const ValueKeys& keys, double value);
// As FormatValue; an integer with scale 1, offset 0 and no decimals is its exact decimal
// (a default node shows its register as it always did, a u64 all its digits).
QString FormatRaw(const ValueKeys& keys, const RawNumber& raw);

// The way back: (value - offset) / scale rounded to the type. A value the type cannot
// hold is refused with the range in the reason.
struct RawFromValue {
    bool ok = false;
    RawNumber raw;
    QString reason;
};
RawFromValue RawOfValue(const ValueKeys& keys, double value);

// The registers a write of `value` sends, in the word order. For data_type bit,
// `current` is the register as read, its other bits kept.
struct EncodedValue {
    bool ok = false;
    std::vector<quint16> registers;
    QString reason;
};
EncodedValue EncodeValue(const ValueKeys& keys, double value, quint16 current = 0);

// The engineering values the keys can give, lowest first (a negative scale turns the
// raw range round); a float's is its finite range.
struct ValueRange {
    double lowest = 0;
    double highest = 0;
};
ValueRange EngineeringRange(const ValueKeys& keys);
// The range in words, as a refused write says it: "-3276.8 to 3276.7 °C".
QString EngineeringRangeText(const ValueKeys& keys);
