#pragma once
// The value keys of a node's section: how the registers read become an engineering
// value. All optional; a section that sets none of them is a node as it always was, one
// unsigned 16-bit register shown as a decimal integer. values/ decodes with them.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class IniFile;
struct NodeRecord;

// The limits of the value keys and of what they describe, in one place.
namespace ValueLimits {
constexpr int MaxBitNumber = 15;  // bit 0 is the least significant bit of the register
constexpr int MaxDecimals = 9;
constexpr int MaxUnitLength = 16; // characters (code points), not bytes
// A float's scale says nothing of its resolution: without a decimals key it shows this many.
constexpr int DefaultFloatDecimals = 2;
} // namespace ValueLimits

enum class DataType : quint8 { U16, S16, U32, S32, U64, S64, F32, F64, Bit };

// The bytes of the value, most significant first, in the order they come on the wire.
enum class WordOrder : quint8 { ABCD, CDAB, BADC, DCBA };

struct ValueKeys {
    DataType data_type = DataType::U16;
    int bit_number = 0;
    WordOrder word_order = WordOrder::ABCD;
    double scale = 1;
    double offset = 0;
    QString unit;
    int decimals = -1; // -1: not set, the type and scale choose (values/ValueFormat.h)
    // The analog limits in engineering units. A plain register (IsPlainRegister) has
    // exactly the record's 16-bit upper_limit and lower_limit; a typed node reads the
    // same keys as decimal numbers that may be negative or have decimals.
    double upper_limit = 0;
    double lower_limit = 0;
    // Empty when the keys can be used; else why not, naming the key and its value
    // ("data_type 'x16' is not a type"). The node stays in the list; its reads fail
    // with this reason.
    QString undecodable;

    bool operator==(const ValueKeys&) const = default;
};

// "u16", "s16", ..., "bit"; the key's words.
QString DataTypeName(DataType type);
// A word of the key, in any case; false for one that is no type.
bool ParseDataType(const QString& text, DataType& type);
QString WordOrderName(WordOrder order);
bool ParseWordOrder(const QString& text, WordOrder& order);
// The registers one value of the type takes: 1, 2 or 4 (a bit is one of one register).
int RegisterCount(DataType type);
bool IsFloat(DataType type);
bool IsSigned(DataType type);

// A node as it always was: u16, scale 1, offset 0. Its value is its register, its limits
// the record's 16-bit limits.
bool IsPlainRegister(const ValueKeys& keys);
// Whether the section sets any value key (the limits, which every node has, aside).
bool SetsValueKeys(const ValueKeys& keys);
// The remote rule (alarm_mode 1) reads 16-bit registers: refused for a wide type.
// Empty when the rule fits the keys; else why not.
QString CheckRemoteRule(const ValueKeys& keys, int alarmMode);

// The read functions a node's `command` may name: 1 coils, 2 discrete inputs, 3 holding
// registers, 4 input registers.
bool IsReadCommand(int command);
// Functions 1 and 2 read one bit, not registers.
bool IsBitCommand(int command);

// Reads the value keys of `section` into record.value, after the record's other keys
// (its command, alarm mode and 16-bit limits count). Returns what is wrong with them, one text per key, also kept
// joined in record.value.undecodable; empty for usable keys.
QStringList ReadValueKeys(const IniFile& file, const QString& section, NodeRecord& record);
// The problems of keys made in code (the editor's), as ReadValueKeys finds them in a file.
QStringList CheckValueKeys(const ValueKeys& keys, int command);

// Writes the keys for the editor: a key that is not its default is written, one that is
// its default is removed from the section, so a default node's section never gains a
// value key. Throws as IniFile's writes do.
void WriteValueKeys(IniFile& file, const QString& section, const ValueKeys& keys);

// The keys' names, in the order they are written.
const QStringList& ValueKeyNames();
