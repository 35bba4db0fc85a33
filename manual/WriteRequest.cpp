/*
 * Turns the write dialog's texts into either the contents of a write request or the words of a
 * refusal. EncodeWrite parses the value first and settles a coil without looking at the scale or
 * offset; for a register type it passes the parsed keys to EncodeValue, which yields the registers
 * or the reason for refusing.
 */
#include "manual/WriteRequest.h"

#include "values/EngineeringValue.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr DataType kTypes[] = {DataType::U16, DataType::S16, DataType::U32, DataType::S32,
                               DataType::U64, DataType::S64, DataType::F32, DataType::F64};

const QString kCoil = QStringLiteral("coil");

bool Number(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The conversion also accepts "inf" and "nan", so being a number is not enough here.
    return ok && std::isfinite(value);
}

TypedWrite Refused(const QString& why)
{
    TypedWrite w;
    w.refusal = why;
    return w;
}

} // namespace

const QStringList& WriteTypeNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (DataType t : kTypes)
            n << DataTypeName(t);
        n << kCoil;
        return n;
    }();
    return names;
}

QString WriteTypeName(const WriteType& type)
{
    return type.coil ? kCoil : DataTypeName(type.type);
}

bool ParseWriteType(const QString& name, WriteType& type)
{
    if (name == kCoil) {
        // The data type stays as it was, and it still counts when two WriteType values are
        // compared.
        type.coil = true;
        return true;
    }
    for (DataType t : kTypes) {
        if (name == DataTypeName(t)) {
            type.coil = false;
            type.type = t;
            return true;
        }
    }
    return false;
}

int WriteFunctionOf(const WriteType& type)
{
    if (type.coil)
        return 5;
    return RegisterCount(type.type) == 1 ? 6 : 16;
}

QString WriteFunctionText(const WriteType& type)
{
    return QStringLiteral("%1").arg(WriteFunctionOf(type), 2, 10, QLatin1Char('0'));
}

bool IsPlainWrite(const WriteType& type, const QString& scale, const QString& offset)
{
    // The texts are compared as numbers, so a scale of "1.0" or " 1 " is as plain as "1".
    double s = 0, o = 0;
    return !type.coil && type.type == DataType::U16 && Number(scale, s) && s == 1 && Number(offset, o) && o == 0;
}

TypedWrite EncodeWrite(const WriteType& type, const QString& scale, const QString& offset, const QString& value)
{
    double v = 0;
    if (!Number(value, v))
        return Refused(QStringLiteral("Input data error,'%1' is not a number").arg(value));
    if (type.coil) {
        if (v != 0 && v != 1)
            return Refused(QStringLiteral("Input data error,a coil is 0 or 1"));
        TypedWrite w;
        w.function = 5;
        w.coilOn = v == 1;
        return w;
    }
    ValueKeys keys;
    keys.data_type = type.type;
    keys.word_order = type.order;
    // The scale and offset in the words a node's keys are refused with.
    if (!Number(scale, keys.scale) || keys.scale == 0)
        return Refused(QStringLiteral("scale '%1' is not a number other than 0").arg(scale));
    if (!Number(offset, keys.offset))
        return Refused(QStringLiteral("offset '%1' is not a number").arg(offset));
    // The scaling is undone in here: 25 with scale 0.1 and offset 5 is written as (25 - 5) / 0.1 =
    // 200.
    const EncodedValue encoded = EncodeValue(keys, v);
    if (!encoded.ok)
        return Refused(encoded.reason);
    TypedWrite w;
    w.function = WriteFunctionOf(type);
    w.registers = encoded.registers;
    return w;
}
