#include "polling/NodeVisit.h"

#include "values/EngineeringValue.h"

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

// The node's own registers (or its one bit) in one request, decoded. A reply with fewer
// values than asked is a wrong reply, counted so.
EngineeringValue ReadValue(ModbusLine& line, const NodeRecord& record, std::vector<quint16>& registers,
                           std::vector<RequestOutcome>& requests)
{
    const bool bits = IsBitCommand(record.command);
    const int count = bits ? 1 : RegisterCount(record.value.data_type);
    LineResult result = bits ? line.ReadBits(record.command, record.node, record.address, 1)
                             : line.Read(record.command, record.node, record.address, count);
    if (result.Ok() && int(result.values.size()) < count && !result.requests.empty())
        result.requests.back().failure = LineFailure::WrongReply;
    requests.insert(requests.end(), result.requests.begin(), result.requests.end());
    EngineeringValue value;
    if (!result.Ok()) {
        value.reason = FailureText(result.Failure());
        return value;
    }
    registers.assign(result.values.begin(), result.values.begin() + count);
    value = bits ? DecodeBitValue(record.value, registers.front()) : DecodeValue(record.value, registers);
    if (!value.ok)
        registers.clear();
    return value;
}

} // namespace

NodeOutcome VisitNode(ModbusLine& line, int node, const QString& section, const NodeRecord& record)
{
    NodeOutcome outcome;
    outcome.node = node;
    outcome.section = section;
    outcome.record = record;
    std::vector<quint16> registers;
    EngineeringValue value;
    // Keys that cannot be decoded send nothing: the read fails with their problem.
    if (!record.value.undecodable.isEmpty())
        value.reason = record.value.undecodable;
    else if (IsReadCommand(record.command))
        value = ReadValue(line, record, registers, outcome.requests);
    else
        value.reason = QStringLiteral("function code %1 is not read").arg(record.command);
    const bool readRule = record.value.undecodable.isEmpty();
    // The rule registers are holding registers, whatever the node's own function.
    outcome.reading = JudgeValue(outcome.record, registers, value, [&](quint16 slave, quint16 reg) {
        return readRule ? ReadOne(line, 3, slave, reg, outcome.requests) : std::nullopt;
    });
    return outcome;
}
