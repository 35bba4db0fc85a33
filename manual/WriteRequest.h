#pragma once
// The write dialog's typed write, decided from its fields without a window: an
// engineering value of a type, scaled back (value - offset) / scale, as the request that
// carries it: function 06 for a 16-bit type, 16 for the registers of one wide value in
// one request, 05 for a coil. A u16 with scale 1 and offset 0 is the dialog's own 06
// write, checked as it always was; this is for every other choice.
#include "config/ValueKeys.h"

#include <QString>
#include <QStringList>
#include <vector>

// The dialog's type choice: the data types a register write can carry, and a coil.
struct WriteType {
    bool coil = false;
    DataType type = DataType::U16; // not for a coil
    WordOrder order = WordOrder::ABCD;

    bool operator==(const WriteType&) const = default;
};

// "u16", "s16", "u32", "s32", "u64", "s64", "f32", "f64", "coil".
const QStringList& WriteTypeNames();
QString WriteTypeName(const WriteType& type);
// A name of WriteTypeNames(); false for any other text. The order is left as it is.
bool ParseWriteType(const QString& name, WriteType& type);
// 6, 16 or 5.
int WriteFunctionOf(const WriteType& type);
// The type's function shown as the dialog's function code: "06", "16", "05".
QString WriteFunctionText(const WriteType& type);
// u16 with scale 1 and offset 0: today's write of the field's number as it stands.
bool IsPlainWrite(const WriteType& type, const QString& scale, const QString& offset);

struct TypedWrite {
    // Empty: the write can go; else the prompt's words.
    QString refusal;
    int function = 6;
    std::vector<quint16> registers; // 06: one, 16: 2 or 4
    bool coilOn = false;            // 05
};

// The write of `value` (a number in the C locale: "-20.5", "1e3") as `type` with the
// scale and offset texts. Refused with words when a text is no number, the scale is 0,
// a coil is not 0 or 1, or the value does not fit the type (its range said).
TypedWrite EncodeWrite(const WriteType& type, const QString& scale, const QString& offset, const QString& value);
