/*
 * Converts a node's value keys between the section's text and ValueKeys, and checks them.
 * ReadValueKeys parses each key alone, runs CheckValueKeys on the combination only if every key
 * parsed, then applies the remote rule and picks up the limits; the result and its problems go
 * into the record. WriteValueKeys goes the other way and touches only keys whose text must change.
 * Both directions share the name tables and key constants below, so a word written here can be
 * read back.
 */
#include "config/ValueKeys.h"

#include "config/IniFile.h"
#include "config/NodeRecord.h"

#include <QLocale>

#include <cmath>
#include <iterator>

namespace {

// Searched in both directions: by type for the word to write, by word for the type. A new DataType
// needs a row here, or DataTypeName returns an empty string for it and no text parses to it.
const struct {
    const char* name;
    DataType type;
} kTypes[] = {
    {"u16", DataType::U16}, {"s16", DataType::S16}, {"u32", DataType::U32}, {"s32", DataType::S32},
    {"u64", DataType::U64}, {"s64", DataType::S64}, {"f32", DataType::F32}, {"f64", DataType::F64},
    {"bit", DataType::Bit},
};

const struct {
    const char* name;
    WordOrder order;
} kOrders[] = {
    {"ABCD", WordOrder::ABCD},
    {"CDAB", WordOrder::CDAB},
    {"BADC", WordOrder::BADC},
    {"DCBA", WordOrder::DCBA},
};

// The two limit keys are read here for typed nodes, but they are not value keys: ValueKeyNames
// leaves them out and WriteValueKeys does not write them.
const QString kDataType = QStringLiteral("data_type");
const QString kBitNumber = QStringLiteral("bit_number");
const QString kWordOrder = QStringLiteral("word_order");
const QString kScale = QStringLiteral("scale");
const QString kOffset = QStringLiteral("offset");
const QString kUnit = QStringLiteral("unit");
const QString kDecimals = QStringLiteral("decimals");
const QString kUpperLimit = QStringLiteral("upper_limit");
const QString kLowerLimit = QStringLiteral("lower_limit");

// A number as the file holds it: C locale, no thousands separators, finite.
bool ParseReal(const QString& text, double& value)
{
    // The result goes through a local, so `value` is unchanged when the text is refused. The
    // finite test is separate because a conversion can succeed with an infinity or a NaN.
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The shortest text that reads back as the same double.
QString RealText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool HasControl(const QString& text)
{
    // Tests code points, not UTF-16 units: below 0x20, DEL (0x7F) and 0x80 to 0x9F count as
    // control characters. 0xA0 and above pass, so a degree sign (0xB0) is allowed in a unit.
    for (const char32_t c : text.toUcs4())
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return true;
    return false;
}

QString Quoted(const QString& key, const QString& text)
{
    return key + QStringLiteral(" '") + text + QLatin1Char('\'');
}

} // namespace

QString DataTypeName(DataType type)
{
    for (const auto& t : kTypes)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QString();
}

// Leaves `type` as it was when no word matches; ReadValueKeys relies on this to keep the default
// u16 after a bad word. ParseWordOrder does the same.
bool ParseDataType(const QString& text, DataType& type)
{
    for (const auto& t : kTypes) {
        if (text.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            type = t.type;
            return true;
        }
    }
    return false;
}

QString WordOrderName(WordOrder order)
{
    for (const auto& o : kOrders)
        if (o.order == order)
            return QString::fromLatin1(o.name);
    return QString();
}

bool ParseWordOrder(const QString& text, WordOrder& order)
{
    for (const auto& o : kOrders) {
        if (text.compare(QLatin1String(o.name), Qt::CaseInsensitive) == 0) {
            order = o.order;
            return true;
        }
    }
    return false;
}

int RegisterCount(DataType type)
{
    // A register holds 16 bits, so 32-bit types take 2 and 64-bit types 4. The default covers u16,
    // s16 and bit.
    switch (type) {
    case DataType::U32:
    case DataType::S32:
    case DataType::F32: return 2;
    case DataType::U64:
    case DataType::S64:
    case DataType::F64: return 4;
    default: return 1;
    }
}

bool IsFloat(DataType type)
{
    return type == DataType::F32 || type == DataType::F64;
}

bool IsSigned(DataType type)
{
    return type == DataType::S16 || type == DataType::S32 || type == DataType::S64 || IsFloat(type);
}

bool IsPlainRegister(const ValueKeys& keys)
{
    // Exact comparison is meant: u16 with scale 0.1 is already a typed node, and its limits are
    // then read as real numbers. Unit, decimals and word order do not count.
    return keys.data_type == DataType::U16 && keys.scale == 1 && keys.offset == 0;
}

bool SetsValueKeys(const ValueKeys& keys)
{
    // The limits are copied into a default object so that they drop out of the comparison. Every
    // other field counts, `undecodable` too, so a section whose keys could not be used also counts
    // as setting them. A key that merely spells out its default does not.
    ValueKeys unset;
    unset.upper_limit = keys.upper_limit;
    unset.lower_limit = keys.lower_limit;
    return !(keys == unset);
}

QString CheckRemoteRule(const ValueKeys& keys, int alarmMode)
{
    // Counts registers, not types: s16 and bit pass with alarm_mode 1, while u32 (2 registers) is
    // refused.
    if (alarmMode != 1 || RegisterCount(keys.data_type) == 1)
        return QString();
    return QStringLiteral("alarm_mode 1 (read alarm remotely) needs a 16-bit data_type, not '%1'")
        .arg(DataTypeName(keys.data_type));
}

bool IsReadCommand(int command)
{
    return command >= 1 && command <= 4;
}

bool IsBitCommand(int command)
{
    return command == 1 || command == 2;
}

const QStringList& ValueKeyNames()
{
    static const QStringList names = {kDataType, kBitNumber, kWordOrder, kScale, kOffset, kUnit, kDecimals};
    return names;
}

QStringList CheckValueKeys(const ValueKeys& keys, int command)
{
    QStringList problems;
    // One message at most per pair of checks: 16 is reported as out of range whatever the type,
    // while 3 with u16 is reported as needing data_type bit.
    if (keys.bit_number < 0 || keys.bit_number > ValueLimits::MaxBitNumber)
        problems << QStringLiteral("bit_number %1 is not 0 to %2").arg(keys.bit_number).arg(ValueLimits::MaxBitNumber);
    else if (keys.bit_number != 0 && keys.data_type != DataType::Bit)
        problems << QStringLiteral("bit_number %1 needs data_type bit").arg(keys.bit_number);
    // A coil or a discrete input is one bit: there is no register to decode as a wider
    // type, nor a bit of it to choose.
    if (IsBitCommand(command) && keys.data_type != DataType::U16 && keys.data_type != DataType::Bit)
        problems << QStringLiteral("data_type '%1' needs registers (command 3 or 4), not bits (command %2)")
                        .arg(DataTypeName(keys.data_type))
                        .arg(command);
    else if (IsBitCommand(command) && keys.bit_number != 0)
        problems << QStringLiteral("bit_number %1 needs a register (command 3 or 4), not bits (command %2)")
                        .arg(keys.bit_number)
                        .arg(command);
    // NaN compares unequal to 0, so the finite test is what catches it.
    if (!std::isfinite(keys.scale) || keys.scale == 0)
        problems << QStringLiteral("scale '%1' is not a number other than 0").arg(RealText(keys.scale));
    if (!std::isfinite(keys.offset))
        problems << QStringLiteral("offset '%1' is not a number").arg(RealText(keys.offset));
    // The length is taken in code points, so a character outside the basic plane counts once
    // although QString stores it as two units.
    if (keys.unit.toUcs4().size() > ValueLimits::MaxUnitLength)
        problems << QStringLiteral("unit '%1' is longer than %2 characters").arg(keys.unit).arg(ValueLimits::MaxUnitLength);
    else if (HasControl(keys.unit))
        problems << QStringLiteral("unit holds a control character");
    // Here -1 passes as "not set". In a file the same state is a missing key; a written -1 is
    // refused by ReadValueKeys.
    if (keys.decimals != -1 && (keys.decimals < 0 || keys.decimals > ValueLimits::MaxDecimals))
        problems << QStringLiteral("decimals %1 is not 0 to %2").arg(keys.decimals).arg(ValueLimits::MaxDecimals);
    return problems;
}

QStringList ReadValueKeys(const IniFile& file, const QString& section, NodeRecord& record)
{
    ValueKeys keys;
    QStringList problems;
    // An empty value counts as a key left out, as it does for the integer keys.
    auto text = [&](const QString& key) { return file.ReadString(section, key, QString()); };

    // In this and the following blocks a refused text leaves the key at its default and adds one
    // problem, and reading goes on, so the operator sees all the bad keys at once.
    if (const QString t = text(kDataType); !t.isEmpty() && !ParseDataType(t, keys.data_type))
        problems << Quoted(kDataType, t) + QStringLiteral(" is not a type");
    if (const QString t = text(kBitNumber); !t.isEmpty()) {
        int n = 0;
        if (!ParseProfileInteger(t, n) || n < 0 || n > ValueLimits::MaxBitNumber)
            problems << Quoted(kBitNumber, t) + QStringLiteral(" is not 0 to %1").arg(ValueLimits::MaxBitNumber);
        else
            keys.bit_number = n;
    }
    if (const QString t = text(kWordOrder); !t.isEmpty() && !ParseWordOrder(t, keys.word_order))
        problems << Quoted(kWordOrder, t) + QStringLiteral(" is not ABCD, CDAB, BADC or DCBA");
    if (const QString t = text(kScale); !t.isEmpty()) {
        double v = 0;
        if (!ParseReal(t, v) || v == 0)
            problems << Quoted(kScale, t) + QStringLiteral(" is not a number other than 0");
        else
            keys.scale = v;
    }
    if (const QString t = text(kOffset); !t.isEmpty()) {
        double v = 0;
        if (!ParseReal(t, v))
            problems << Quoted(kOffset, t) + QStringLiteral(" is not a number");
        else
            keys.offset = v;
    }
    if (const QString t = text(kUnit); !t.isEmpty()) {
        if (t.toUcs4().size() > ValueLimits::MaxUnitLength)
            problems << Quoted(kUnit, t) + QStringLiteral(" is longer than %1 characters").arg(ValueLimits::MaxUnitLength);
        else if (HasControl(t))
            problems << QStringLiteral("unit holds a control character");
        else
            keys.unit = t;
    }
    if (const QString t = text(kDecimals); !t.isEmpty()) {
        int n = 0;
        if (!ParseProfileInteger(t, n) || n < 0 || n > ValueLimits::MaxDecimals)
            problems << Quoted(kDecimals, t) + QStringLiteral(" is not 0 to %1").arg(ValueLimits::MaxDecimals);
        else
            keys.decimals = n;
    }
    // What each key allows alone is checked above; what the keys (and the command) allow
    // together is the same check as for the editor's keys.
    if (problems.isEmpty())
        problems = CheckValueKeys(keys, record.command);
    // Runs even when a key was refused. A bad data_type has left u16 in place, so it does not draw
    // a second, misleading message here.
    if (const QString remote = CheckRemoteRule(keys, record.alarm_mode); !remote.isEmpty())
        problems << remote;
    // A typed node's limits are quantities: "-20.5" is a limit, not the low 16 bits of
    // a number. The integer forms the file takes (hex too) read as they always did.
    keys.upper_limit = record.upper_limit;
    // The record's limits are the starting values. They stay for a plain register, and for a typed
    // node whose limit key is empty or unreadable.
    keys.lower_limit = record.lower_limit;
    if (!IsPlainRegister(keys)) {
        // The integer form is tried first, and only text it refuses is read as a real, so the old
        // spellings keep their meaning.
        auto limit = [&](const QString& key, double& value) {
            const QString t = text(key);
            if (t.isEmpty())
                return;
            int n = 0;
            double v = 0;
            if (ParseProfileInteger(t, n))
                value = n;
            else if (ParseReal(t.trimmed(), v))
                value = v;
            else
                problems << Quoted(key, t) + QStringLiteral(" is not a number");
        };
        limit(kUpperLimit, keys.upper_limit);
        limit(kLowerLimit, keys.lower_limit);
    }
    // Joined only now, after the limits may have added problems of their own. The keys are stored
    // even when there are problems, so callers must look at `undecodable` before they decode with
    // them.
    keys.undecodable = problems.join(QStringLiteral("; "));
    record.value = keys;
    return problems;
}

void WriteValueKeys(IniFile& file, const QString& section, const ValueKeys& keys)
{
    const ValueKeys defaults;
    // Compares text, not meaning: a file with "U32" is rewritten as "u32", and a scale of "0.10"
    // as "0.1". Text that already matches causes no write.
    auto put = [&](const QString& key, bool isDefault, const QString& value) {
        if (isDefault) {
            // Nothing is written (the file is not even stored) when the key is not there.
            if (file.KeyExists(section, key))
                file.EraseKey(section, key);
        } else if (file.ReadString(section, key, QString()) != value) {
            file.WriteString(section, key, value);
        }
    };
    put(kDataType, keys.data_type == defaults.data_type, DataTypeName(keys.data_type));
    // A bit number left over from another type is removed, because CheckValueKeys refuses a
    // non-zero one without data_type bit.
    put(kBitNumber, keys.data_type != DataType::Bit || keys.bit_number == defaults.bit_number,
        QString::number(keys.bit_number));
    // Types of one register drop the word order even when it is not the default, so switching from
    // u32 with CDAB to u16 erases the key.
    put(kWordOrder, RegisterCount(keys.data_type) == 1 || keys.word_order == defaults.word_order,
        WordOrderName(keys.word_order));
    put(kScale, keys.scale == defaults.scale, RealText(keys.scale));
    put(kOffset, keys.offset == defaults.offset, RealText(keys.offset));
    put(kUnit, keys.unit.isEmpty(), keys.unit);
    put(kDecimals, keys.decimals == defaults.decimals, QString::number(keys.decimals));
}
