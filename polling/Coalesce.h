#pragma once
// Coalescing: the nodes of one slave and one read function whose registers lie close
// together are read in one request, then each is judged as if it had been read alone.
// The plan is a pure function of the nodes' registers; the station reads the group and
// hands each node's outcome on in the node list's order.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

class IniFile;

// The [form] keys that ask for it (hand-written, read at start-up, never written).
struct CoalesceSettings {
    static constexpr int DefaultGap = 8;
    static constexpr int DefaultMaxRegisters = 125;
    bool on = false;                       // coalesce=1
    int gap = DefaultGap;                  // coalesce_gap: registers between two nodes at most
    int maxRegisters = DefaultMaxRegisters; // max_registers: 1 to 125 per request
    bool operator==(const CoalesceSettings&) const = default;
};

// The registers one node's value takes, as the plan sees them.
struct NodeSpan {
    int node = 0; // the node's number in the list
    quint16 slave = 0;
    int function = 0; // 3 or 4; anything else is read alone
    int start = 0;
    int count = 1;
    // False for a node that must be read alone (a remote rule reads more registers
    // after its own, a group of it fell back, its keys cannot be decoded).
    bool joins = true;
};

// One request of a pass and the nodes it serves, in the node list's order.
struct ReadGroup {
    quint16 slave = 0;
    int function = 0;
    int start = 0;
    int count = 0;
    std::vector<int> nodes;
};

// The group that begins with spans[first]: it takes the spans after it, in order, as
// long as each has the slave and the function of the first, lies within `gap`
// registers of the group's range (overlapping counts as 0) and leaves the group at
// most `maxRegisters` long. A node's registers are never split between two requests.
// Off, or for a span that does not join, the group is that span alone.
ReadGroup GroupFrom(const std::vector<NodeSpan>& spans, size_t first, const CoalesceSettings& settings);

// Reads the keys of [form]; a key out of range or not a number gives its default and a
// text in `problems` naming the key, the value and the default.
CoalesceSettings ReadCoalesceSettings(const IniFile& config, QStringList& problems);
