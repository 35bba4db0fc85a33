#pragma once
// How the block read lists what it read: "Show as" unsigned (one register a line, the
// lines as they always were), signed, hex or binary, or a 32-bit integer or float in one
// word order (one line per pair of registers, headed by the first one's address); coils
// and discrete inputs one bit a line. Pure functions of the values read.
#include "config/ValueKeys.h"

#include <QString>
#include <QStringList>
#include <span>

struct ShowAs {
    enum class Kind : quint8 { Unsigned, Signed, Hex, Binary, U32, S32, F32 };
    Kind kind = Kind::Unsigned;
    // For the pairs.
    WordOrder order = WordOrder::ABCD;

    bool operator==(const ShowAs&) const = default;
};

// The choices in their order: "unsigned", "signed", "hex", "binary", "u32 ABCD", ...,
// "f32 DCBA".
const QStringList& ShowAsNames();
QString ShowAsName(const ShowAs& showAs);
// A name of ShowAsNames(); false for any other text.
bool ParseShowAs(const QString& text, ShowAs& showAs);
// The registers one line of the listing shows: 1, or 2 for the pairs.
int RegistersPerLine(const ShowAs& showAs);
// The value keys of one line's value (u16, s16, u32 CDAB, ...), for the write dialog.
ValueKeys KeysOf(const ShowAs& showAs);

// "Register address <reg>: " in a field of 26 characters (a longer text is not cut),
// then the value in unsigned decimal.
QString ListingLine(int reg, quint16 value);

// The lines of a good read of `values` from `start` with `function`: 1 "Coil address 5: ",
// 2 "Discrete input address 5: " with 0 or 1; 3 and 4 "Register address 5: " with the
// value as `showAs` says. The address part fills 26 characters (a longer one is not cut).
// A pair that lacks its second register (an odd quantity) says so.
QStringList ListingLines(int function, int start, std::span<const quint16> values, const ShowAs& showAs);
// One register's value as `showAs` (one of the 16-bit kinds) shows it: "65535", "-1",
// "0xFFFF", "1111 1111 1111 1111".
QString RegisterText(quint16 value, ShowAs::Kind kind);
// A pair's value: u32 and s32 exact, f32 as the shortest text that reads back as the same
// float ("123456", "-20.5", "nan", "inf").
QString PairText(std::span<const quint16, 2> pair, const ShowAs& showAs);
