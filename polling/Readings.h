#pragma once
// A node visit's outcome, and the point where readings go to any further consumer. The
// visit (the value read and, in the remote modes, the rule registers) runs on the line's
// thread; its outcome comes back to the station's thread as a NodeOutcome, and the
// station hands it to its consumers in their order (Station::Hand: the server upload,
// the log, the history, the window's placement, the statistics, the alarms, the
// publisher), then to Readings, where a further consumer connects to NodeRead with a
// direct connection. Every consumer runs on the station's thread; none may block.
#include "config/NodeRecord.h"
#include "link/ModbusLine.h"
#include "polling/Judgement.h"

#include <QDateTime>
#include <QObject>
#include <optional>

// One node visit as it ended.
struct NodeOutcome {
    int node = 0;    // index in NodeTable (1 to MaxNodes)
    QString section; // the node's section in the config file
    // The record as it was when the visit began, with what the remote rule registers
    // gave stored into it: a Save, Delete or Select file meanwhile cannot mix records.
    NodeRecord record{};
    NodeReading reading;                  // the judgement: the value, texts, colour, verdict
    std::vector<RequestOutcome> requests; // every request of the visit, in order
    QDateTime time;                       // when the outcome came back (the station's clock)
    QString stamp;                        // the log's time stamp of the read, taken then

    // The node's own 16-bit register (the bit of a coil or discrete input); empty when
    // its read failed, and for a value of 2 or 4 registers.
    std::optional<quint16> Value() const
    {
        if (reading.readFailed || RegisterCount(record.value.data_type) != 1)
            return std::nullopt;
        return reading.value;
    }
    // The engineering value; empty when the read failed.
    std::optional<double> Engineering() const
    {
        return reading.readFailed ? std::nullopt : std::optional<double>(reading.engineering);
    }
    // Why the read failed, in words: the request's failure ("no answer"), the value's
    // ("not a number", a value key's problem) or a function code the line does not
    // read; empty for a good read.
    QString FailureReason() const;
};

class Readings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void Hand(const NodeOutcome& outcome) { emit NodeRead(outcome); }
signals:
    void NodeRead(const NodeOutcome& outcome);
};
