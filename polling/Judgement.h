#pragma once
// The judgement of one node read against its alarm rule: what the entry says, its
// colour, and in the remote mode the rule read from the device, stored into the record.
// No window: the node read logs and acts on the result.
#include "config/NodeRecord.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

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
    // The read of the node's own register failed; value is then 0.
    bool readFailed = false;
    quint16 value = 0;
    // The first piece of the message line, then the alarm description.
    QString outcome;
    QString description;
    QColor colour;
    NodeVerdict verdict = NodeVerdict::Normal;

    QString Message() const { return outcome + description; }
};

// A text left-justified in a field of `width` characters; a longer text is not cut.
QString Padded(const QString& text, int width);

// Judges the node `record` whose own register read gave `value` (empty: failed). In the
// remote mode the rule registers are read through `readRule`, also after a failed read,
// and what was read is stored into `record`.
NodeReading JudgeNode(NodeRecord& record, std::optional<quint16> value, const RegisterReader& readRule);
