#pragma once
// The judgement of one node read against its alarm rule: what the entry says, its
// colour, and in the remote mode the rule read from the device, stored into the record.
// No window: the node read logs and acts on the result.
#include "config/NodeRecord.h"
#include "values/EngineeringValue.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Reads one holding register (function 03, count 1) of the node's slave; empty when
// the read fails.
using RegisterReader = std::function<std::optional<quint16>(quint16 slave, quint16 reg)>;

// What a judgement concluded, set by JudgeNode so that no consumer recovers it from
// the colour.
enum class NodeVerdict : quint8 {
    Normal,               // a good read without alarm (green)
    Alarm,                // a good read in alarm (red)
    Failed,               // the node's own register could not be read (maroon)
    AlarmDataUnavailable, // a good read whose alarm data could not be judged (maroon)
};

struct NodeReading {
    // The read of the node's own register failed (or its registers gave no value); value
    // is then 0.
    bool readFailed = false;
    // The node's own register as read: the first of a wide value's, the bit of a coil or
    // discrete input.
    quint16 value = 0;
    // The node's own registers as read, in wire order, or the one bit for functions 1 and
    // 2; empty when the read failed.
    std::vector<quint16> registers;
    // raw x scale + offset; for a plain register equal to value.
    double engineering = 0;
    // The value as the log shows it, unit included; empty when the read failed.
    QString valueText;
    // Why a failed read failed, when it is not a request's failure: "not a number", the
    // value keys' problem, "function code 5 is not read". Empty otherwise.
    QString reason;
    // The first piece of the message line, then the alarm description.
    QString outcome;
    QString description;
    QColor colour;
    NodeVerdict verdict = NodeVerdict::Normal;

    QString Message() const { return outcome + description; }
};

// A text left-justified in a field of `width` characters; a longer text is not cut.
QString Padded(const QString& text, int width);

// The analog limits in engineering units: a plain register's are the record's 16-bit
// limits, a typed node's its value keys' (both as the remote rule last stored them).
struct EngineeringLimits {
    double lower = 0;
    double upper = 0;
};
EngineeringLimits LimitsOf(const NodeRecord& record);

// Judges the node `record` whose own registers `registers` (wire order; the bit of a coil
// or discrete input) decoded to `value` (value.ok false: the read failed). Analog limits
// are compared with the engineering value; the switch rules with a bit as NO (1) or NC
// (0), and with a register as always. In the remote mode the rule registers are read
// through `readRule`, also after a failed read, turned into engineering limits with the
// node's signedness, scale and offset, and stored into `record`.
NodeReading JudgeValue(NodeRecord& record, const std::vector<quint16>& registers, const EngineeringValue& value,
                       const RegisterReader& readRule);
// A plain register's judgement: its one register `value` (empty: failed).
NodeReading JudgeNode(NodeRecord& record, std::optional<quint16> value, const RegisterReader& readRule);
