#include "polling/GroupVisit.h"

#include "polling/NodeVisit.h"
#include "values/EngineeringValue.h"

namespace {

// The member's outcome from the group's request: its own registers decoded and judged,
// or the request's failure as its own.
NodeOutcome Served(const GroupMember& member, const ReadGroup& group, const LineResult& result)
{
    NodeOutcome outcome;
    outcome.node = member.node;
    outcome.section = member.section;
    outcome.record = member.record;
    outcome.requests = result.requests;
    std::vector<quint16> registers;
    EngineeringValue value;
    const int offset = int(member.record.address) - group.start;
    const int count = RegisterCount(member.record.value.data_type);
    if (!result.Ok()) {
        value.reason = FailureText(result.Failure());
    } else if (offset < 0 || offset + count > int(result.values.size())) {
        // The plan never gives such a member; should it, the read fails rather than
        // judge registers that are not the node's.
        RequestOutcome wrong;
        wrong.failure = LineFailure::WrongReply;
        value.reason = FailureText(wrong);
    } else {
        registers.assign(result.values.begin() + offset, result.values.begin() + offset + count);
        value = DecodeValue(member.record.value, registers);
        if (!value.ok)
            registers.clear();
    }
    // Members never have the remote rule: nothing more is read for them.
    outcome.reading = JudgeValue(outcome.record, registers, value,
                                 [](quint16, quint16) { return std::optional<quint16>(); });
    return outcome;
}

} // namespace

GroupOutcome VisitGroup(ModbusLine& line, const ReadGroup& group, const std::vector<GroupMember>& members)
{
    GroupOutcome outcome;
    LineResult result = line.Read(group.function, group.slave, group.start, group.count);
    const int answered = int(result.values.size());
    const bool shortReply = result.Ok() && answered < group.count && !result.requests.empty();
    if (shortReply)
        result.requests.back().failure = LineFailure::WrongReply;
    outcome.sent = result.requests;
    const RequestOutcome failure = result.Failure();
    const bool hole = failure.failure == LineFailure::Exception && failure.exception == 2;
    // A reply the line found short (or otherwise not matching the long request) comes as
    // a wrong reply: shorter requests are what such a device takes.
    const bool wrong = failure.failure == LineFailure::WrongReply;
    if (wrong || hole) {
        const QString why = shortReply ? QStringLiteral("wrong reply (%1 of %2 registers)").arg(answered).arg(group.count)
                                       : FailureText(failure);
        outcome.fallBack = QStringLiteral("Slave %1 function %2 registers %3 to %4 in one request: %5; its %6 nodes "
                                          "are read one request each until the node list changes")
                               .arg(group.slave)
                               .arg(group.function)
                               .arg(group.start)
                               .arg(group.start + group.count - 1)
                               .arg(why)
                               .arg(members.size());
    }
    for (const GroupMember& member : members) {
        if (hole) {
            // A hole between the nodes is no fault of theirs: each is read at once alone.
            NodeOutcome alone = VisitNode(line, member.node, member.section, member.record);
            outcome.sent.insert(outcome.sent.end(), alone.requests.begin(), alone.requests.end());
            outcome.nodes.push_back(std::move(alone));
        } else {
            outcome.nodes.push_back(Served(member, group, result));
        }
    }
    return outcome;
}
