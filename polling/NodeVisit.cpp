#include "polling/NodeVisit.h"

namespace {

// One register; empty when the read fails. The request goes into `requests`.
std::optional<quint16> ReadOne(ModbusLine& line, int function, quint16 slave, quint16 reg,
                               std::vector<RequestOutcome>& requests)
{
    const LineResult result = line.Read(function, slave, reg, 1);
    requests.insert(requests.end(), result.requests.begin(), result.requests.end());
    if (!result.Ok() || result.values.empty())
        return std::nullopt;
    return result.values.front();
}

} // namespace

NodeOutcome VisitNode(ModbusLine& line, int node, const QString& section, const NodeRecord& record)
{
    NodeOutcome outcome;
    outcome.node = node;
    outcome.section = section;
    outcome.record = record;
    std::optional<quint16> value;
    if (record.command == 3 || record.command == 4)
        value = ReadOne(line, record.command, record.node, record.address, outcome.requests);
    // The rule registers are holding registers, whatever the node's own function.
    outcome.reading = JudgeNode(outcome.record, value, [&](quint16 slave, quint16 reg) {
        return ReadOne(line, 3, slave, reg, outcome.requests);
    });
    return outcome;
}
