#pragma once
// The one point where node readings go to their consumers. A node visit (the value read
// and, in the remote modes, the rule registers) runs on the line's thread; its outcome
// comes back to the window's thread as a NodeOutcome, and Readings hands it to each
// consumer in turn, in the order they were connected: the server upload, the event
// log, the history, the window's placement, then any further consumer (a publisher,
// link statistics). Consumers connect to NodeRead with a direct connection and run on
// the window's thread; none may block. The window connects its four consumers when it
// is made (MainWindow::ConnectReadings, window/ReadNode.cpp), so a further consumer is
// one connection to MainWindow::NodeReadings made after that.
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

    // The node's own register; empty when its read failed.
    std::optional<quint16> Value() const
    {
        return reading.readFailed ? std::nullopt : std::optional<quint16>(reading.value);
    }
};

class Readings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void Hand(const NodeOutcome& outcome) { emit NodeRead(outcome); }
signals:
    void NodeRead(const NodeOutcome& outcome);
};
