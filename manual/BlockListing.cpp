/*
 * Turns register values already read into lines of text, and maps the display choices to and from
 * their names. ListingLines settles the function code first, because coils and discrete inputs
 * ignore the display choice; it then formats one register at a time through RegisterText or two at
 * a time through PairText. The tables below drive the name list, the name lookup and the parser
 * alike, so a name that is offered is also one that parses.
 */
#include "manual/BlockListing.h"

#include "values/RawValue.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace {

// The row order is the order in which the choices are listed. A kind found neither here nor in
// kPairs gets an empty name.
const struct {
    const char* name;
    ShowAs::Kind kind;
} kSingles[] = {
    {"unsigned", ShowAs::Kind::Unsigned},
    {"signed", ShowAs::Kind::Signed},
    {"hex", ShowAs::Kind::Hex},
    {"binary", ShowAs::Kind::Binary},
};

const struct {
    ShowAs::Kind kind;
    DataType type;
} kPairs[] = {
    {ShowAs::Kind::U32, DataType::U32},
    {ShowAs::Kind::S32, DataType::S32},
    {ShowAs::Kind::F32, DataType::F32},
};

constexpr WordOrder kOrders[] = {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA};

bool IsPair(ShowAs::Kind kind)
{
    return kind == ShowAs::Kind::U32 || kind == ShowAs::Kind::S32 || kind == ShowAs::Kind::F32;
}

QString AddressPart(const char* what, int address)
{
    // Padding only adds spaces: "Register address 5: " has 20 characters and gets six more, so the
    // values line up.
    return QStringLiteral("%1 address %2: ").arg(QLatin1String(what)).arg(address).leftJustified(26, QLatin1Char(' '));
}

// The shortest decimal that reads back as the same float: a float shown through a
// double would carry the double's digits (0.1f is 0.100000001490116...).
QString FloatText(float value)
{
    // Tested before the conversion because to_chars may write a negative NaN as "-nan"; here the
    // sign is dropped.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char text[32];
    // to_chars writes no terminating zero, so the length has to come from the end pointer it
    // returns.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

} // namespace

const QStringList& ShowAsNames()
{
    // Built once, on the first call: 4 single names, then 3 types in 4 word orders each, 16 in
    // all.
    static const QStringList names = [] {
        QStringList n;
        for (const auto& s : kSingles)
            n << QString::fromLatin1(s.name);
        for (const auto& p : kPairs)
            for (WordOrder order : kOrders)
                n << ShowAsName({p.kind, order});
        return n;
    }();
    return names;
}

QString ShowAsName(const ShowAs& showAs)
{
    // The word order is ignored for these kinds, so hex with CDAB is still just "hex".
    for (const auto& s : kSingles)
        if (s.kind == showAs.kind)
            return QString::fromLatin1(s.name);
    for (const auto& p : kPairs)
        if (p.kind == showAs.kind)
            return DataTypeName(p.type) + QLatin1Char(' ') + WordOrderName(showAs.order);
    return QString();
}

bool ParseShowAs(const QString& text, ShowAs& showAs)
{
    // The text must match exactly, case included; when nothing matches, showAs keeps what it held.
    for (const auto& s : kSingles) {
        if (text == QLatin1String(s.name)) {
            // The order is reset so that two parsed choices of the same single kind compare equal,
            // whatever order showAs had before.
            showAs = {s.kind, WordOrder::ABCD};
            return true;
        }
    }
    for (const auto& p : kPairs)
        for (WordOrder order : kOrders)
            if (text == ShowAsName({p.kind, order})) {
                showAs = {p.kind, order};
                return true;
            }
    return false;
}

int RegistersPerLine(const ShowAs& showAs)
{
    return IsPair(showAs.kind) ? 2 : 1;
}

ValueKeys KeysOf(const ShowAs& showAs)
{
    ValueKeys keys;
    keys.word_order = showAs.order;
    switch (showAs.kind) {
    case ShowAs::Kind::Signed: keys.data_type = DataType::S16; break;
    case ShowAs::Kind::U32: keys.data_type = DataType::U32; break;
    case ShowAs::Kind::S32: keys.data_type = DataType::S32; break;
    case ShowAs::Kind::F32: keys.data_type = DataType::F32; break;
    // Unsigned, hex and binary differ only in display, so they share the data type a fresh
    // ValueKeys starts with, and any leftover word order is dropped.
    default: keys.word_order = WordOrder::ABCD; break;
    }
    return keys;
}

QString RegisterText(quint16 value, ShowAs::Kind kind)
{
    switch (kind) {
    case ShowAs::Kind::Signed: return QString::number(qint16(value));
    // toUpper applies to the digits alone, before the prefix is joined on: 171 gives "0x00AB",
    // with the x in lower case.
    case ShowAs::Kind::Hex: return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    case ShowAs::Kind::Binary: {
        // In groups of four, as a data sheet draws a register's bits.
        const QString bits = QStringLiteral("%1").arg(value, 16, 2, QLatin1Char('0'));
        return bits.mid(0, 4) + QLatin1Char(' ') + bits.mid(4, 4) + QLatin1Char(' ') + bits.mid(8, 4) + QLatin1Char(' ')
            + bits.mid(12, 4);
    }
    default: return QString::number(value);
    }
}

QString PairText(std::span<const quint16, 2> pair, const ShowAs& showAs)
{
    // The word order is resolved once here, and the kinds below only reinterpret the same 32 bits.
    // The registers 0x0001, 0xE240 in ABCD give 0x0001E240, shown as 123456 for u32.
    const quint32 bits = quint32(WireToBits(pair, showAs.order));
    switch (showAs.kind) {
    case ShowAs::Kind::S32: return QString::number(qint32(bits));
    case ShowAs::Kind::F32: return FloatText(std::bit_cast<float>(bits));
    default: return QString::number(bits);
    }
}

QString ListingLine(int reg, quint16 value)
{
    return AddressPart("Register", reg) + QString::number(value);
}

QStringList ListingLines(int function, int start, std::span<const quint16> values, const ShowAs& showAs)
{
    QStringList lines;
    if (IsBitCommand(function)) {
        const char* what = function == 1 ? "Coil" : "Discrete input";
        for (size_t k = 0; k < values.size(); ++k)
            lines.append(AddressPart(what, start + int(k)) + QString::number(values[k] ? 1 : 0));
        return lines;
    }
    if (!IsPair(showAs.kind)) {
        for (size_t k = 0; k < values.size(); ++k)
            lines.append(AddressPart("Register", start + int(k)) + RegisterText(values[k], showAs.kind));
        return lines;
    }
    // Five values from register 10 give lines headed 10, 12 and 14; the last has no partner, and
    // the test below keeps the span from reaching past the end.
    for (size_t k = 0; k < values.size(); k += 2) {
        const QString head = AddressPart("Register", start + int(k));
        if (k + 1 < values.size())
            lines.append(head + PairText(std::span<const quint16, 2>(values.data() + k, 2), showAs));
        else
            lines.append(head + QStringLiteral("no second register for %1").arg(ShowAsName(showAs)));
    }
    return lines;
}
