/*
 * Converts between raw register numbers and engineering values, with their texts. Reading goes
 * from the raw decode through EngineeringOf and FormatRaw; writing goes through RawOfValue, which
 * inverts the scaling, rounds for integer types and checks the range, and then to EncodeRaw.
 * RawRangeOf supplies the limits quoted in a refusal and those behind EngineeringRange. No state
 * is kept between calls, and a failure comes back as ok false with a reason.
 */
#include "values/EngineeringValue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

struct RawRange {
    RawNumber lowest;
    RawNumber highest;
};

// Each end holds the alternative that decoding the type yields, quint64, qint64 or double, so that
// FormatRaw can print a 64-bit limit exactly.
RawRange RawRangeOf(DataType type)
{
    using L = std::numeric_limits<qint64>;
    switch (type) {
    case DataType::U16: return {{quint64(0)}, {quint64(0xFFFF)}};
    case DataType::S16: return {{qint64(-32768)}, {qint64(32767)}};
    case DataType::U32: return {{quint64(0)}, {quint64(0xFFFFFFFFu)}};
    case DataType::S32: return {{qint64(-2147483648LL)}, {qint64(2147483647LL)}};
    case DataType::U64: return {{quint64(0)}, {std::numeric_limits<quint64>::max()}};
    case DataType::S64: return {{L::min()}, {L::max()}};
    case DataType::F32: return {{-double(FLT_MAX)}, {double(FLT_MAX)}};
    case DataType::F64: return {{-DBL_MAX}, {DBL_MAX}};
    case DataType::Bit: return {{quint64(0)}, {quint64(1)}};
    }
    return {};
}

// Whether x has no digits after the decimal point (at the precision a double carries).
bool Whole(double x)
{
    // Relative: a tiny step (1e-11) is not whole for being close to 0.
    return std::fabs(x - std::round(x)) <= 1e-9 * std::fabs(x);
}

// The decimals that show every multiple of `step` in full, at most MaxDecimals.
int DecimalsFor(double step)
{
    // 0.25 is tried as 0.25, 2.5 and 25, the first whole one, so it needs 2 decimals. A step of 0
    // is whole at once and needs none.
    double x = std::fabs(step);
    for (int d = 0; d < ValueLimits::MaxDecimals; ++d, x *= 10)
        if (Whole(x))
            return d;
    return ValueLimits::MaxDecimals;
}

// Such a value can be printed from the integer itself, without going through a double, which
// cannot hold every integer above 2^53.
bool Plain(const ValueKeys& keys)
{
    return !IsFloat(keys.data_type) && keys.scale == 1 && keys.offset == 0 && DecimalsOf(keys) == 0;
}

QString WithUnit(const ValueKeys& keys, const QString& number)
{
    return keys.unit.isEmpty() ? number : number + QLatin1Char(' ') + keys.unit;
}

// A float's limits in all their digits would be hundreds of characters long.
QString LimitText(const ValueKeys& keys, const RawNumber& raw)
{
    if (IsFloat(keys.data_type))
        return WithUnit(keys, QString::number(EngineeringOf(keys, raw), 'g', 7));
    return FormatRaw(keys, raw);
}

QString RangeText(const ValueKeys& keys)
{
    const RawRange r = RawRangeOf(keys.data_type);
    QString lowest = LimitText(keys, r.lowest);
    QString highest = LimitText(keys, r.highest);
    if (keys.scale < 0)
        std::swap(lowest, highest);
    return lowest + QStringLiteral(" to ") + highest;
}

} // namespace

double EngineeringOf(const ValueKeys& keys, const RawNumber& raw)
{
    return raw.ToDouble() * keys.scale + keys.offset;
}

namespace {

EngineeringValue Engineering(const ValueKeys& keys, const RawDecode& decoded)
{
    EngineeringValue v;
    if (!decoded.ok) {
        v.reason = decoded.reason;
        return v;
    }
    v.ok = true;
    v.raw = decoded.raw;
    v.value = EngineeringOf(keys, decoded.raw);
    v.text = FormatRaw(keys, decoded.raw);
    return v;
}

} // namespace

EngineeringValue DecodeValue(const ValueKeys& keys, std::span<const quint16> registers)
{
    return Engineering(keys, DecodeRaw(keys, registers));
}

EngineeringValue DecodeBitValue(const ValueKeys& keys, quint16 bit)
{
    return Engineering(keys, DecodeBit(keys, bit));
}

int DecimalsOf(const ValueKeys& keys)
{
    // A negative key means that the decimals are derived: scale 0.1 with offset 0.25 takes the
    // larger of 1 and 2.
    if (keys.decimals >= 0)
        return std::min(keys.decimals, ValueLimits::MaxDecimals);
    const int needed = std::max(DecimalsFor(keys.scale), DecimalsFor(keys.offset));
    return IsFloat(keys.data_type) ? std::max(needed, ValueLimits::DefaultFloatDecimals) : needed;
}

QString FormatValue(const ValueKeys& keys, double value)
{
    QString number = QString::number(value, 'f', DecimalsOf(keys));
    // A value that rounds to zero shows no sign.
    if (number.startsWith(QLatin1Char('-'))
        && std::all_of(number.cbegin() + 1, number.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        number.remove(0, 1);
    return WithUnit(keys, number);
}

QString FormatRaw(const ValueKeys& keys, const RawNumber& raw)
{
    if (Plain(keys))
        return WithUnit(keys, raw.Text());
    return FormatValue(keys, EngineeringOf(keys, raw));
}

RawFromValue RawOfValue(const ValueKeys& keys, double value)
{
    RawFromValue out;
    if (!keys.undecodable.isEmpty()) {
        out.reason = keys.undecodable;
        return out;
    }
    if (!std::isfinite(value)) {
        out.reason = QStringLiteral("not a number");
        return out;
    }
    // A scale of 0 gives infinity or NaN here. The range tests below refuse both before the cast
    // to an integer, which is undefined for a number out of range.
    const double raw = (value - keys.offset) / keys.scale;
    auto refuse = [&] {
        const QString asked = IsFloat(keys.data_type) ? WithUnit(keys, QString::number(value, 'g', 7)) : FormatValue(keys, value);
        out.reason = QStringLiteral("%1 does not fit %2: %3").arg(asked, DataTypeName(keys.data_type), RangeText(keys));
        return out;
    };
    switch (keys.data_type) {
    case DataType::F32:
        if (!std::isfinite(raw) || std::fabs(raw) > double(FLT_MAX))
            return refuse();
        // Narrowed to float and widened again, so that raw is the number the registers can really
        // carry.
        out.raw = {double(float(raw))};
        break;
    case DataType::F64:
        if (!std::isfinite(raw))
            return refuse();
        out.raw = {raw};
        break;
    case DataType::U64: {
        const double r = std::round(raw);
        // 2^64 is the first double past the type.
        if (!(r >= 0 && r < 18446744073709551616.0))
            return refuse();
        out.raw = {quint64(r)};
        break;
    }
    default: {
        // Halves round away from zero: with scale 0.1, 20.56 gives 205.6 and so 206. The range is
        // tested after rounding, so a raw 65535.4 still fits u16 and 65535.5 does not.
        const double r = std::round(raw);
        const RawRange range = RawRangeOf(keys.data_type);
        // -2^63 and 2^63 bound s64 exactly as doubles; the narrower types' ends are exact too.
        const double lowest = range.lowest.ToDouble();
        // The upper end of s64 is exclusive because the largest qint64 is no double: it would
        // round up to 2^63, one past the type.
        const double highest = keys.data_type == DataType::S64 ? 9223372036854775808.0 : range.highest.ToDouble();
        const bool inside = keys.data_type == DataType::S64 ? (r >= lowest && r < highest) : (r >= lowest && r <= highest);
        if (!inside)
            return refuse();
        // The alternative matches what decoding gives, so that Text and EncodeRaw see the number
        // with its sign.
        if (IsSigned(keys.data_type))
            out.raw = {qint64(r)};
        else
            out.raw = {quint64(r)};
        break;
    }
    }
    out.ok = true;
    return out;
}

EncodedValue EncodeValue(const ValueKeys& keys, double value, quint16 current)
{
    EncodedValue out;
    const RawFromValue raw = RawOfValue(keys, value);
    if (!raw.ok) {
        out.reason = raw.reason;
        return out;
    }
    out.ok = true;
    // The current register matters only for a bit, which shares it with other bits; for other
    // types EncodeRaw ignores it.
    out.registers = EncodeRaw(keys, raw.raw, current);
    return out;
}

ValueRange EngineeringRange(const ValueKeys& keys)
{
    const RawRange r = RawRangeOf(keys.data_type);
    double a = EngineeringOf(keys, r.lowest);
    double b = EngineeringOf(keys, r.highest);
    // With a negative scale the ends come out reversed: u16 with scale -1 and offset 0 gives 0 and
    // -65535, returned as -65535 to 0.
    if (a > b)
        std::swap(a, b);
    return {a, b};
}

QString EngineeringRangeText(const ValueKeys& keys)
{
    return RangeText(keys);
}
