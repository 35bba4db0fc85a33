#pragma once
// One coalesced read (Coalesce.h) as one job of the line: the group's registers in one
// request, then each node judged on its own slice as if it had been read alone. No
// window: the outcomes go back to the station's thread, which hands them on in order.
#include "polling/Coalesce.h"
#include "polling/Readings.h"

// A node the group serves, with its record as it was when the visit began.
struct GroupMember {
    int node = 0;
    QString section;
    NodeRecord record{};
};

struct GroupOutcome {
    // One per member, in the node list's order; each carries the request that served it.
    std::vector<NodeOutcome> nodes;
    // Every request sent, once each: the group's, then any of its fall-back.
    std::vector<RequestOutcome> sent;
    // Why the group is read one node a request from now on (the device refused the
    // request with exception 2, or answered it wrongly: fewer registers than asked);
    // empty otherwise.
    QString fallBack;
};

// Reads `group` for `members` (the nodes of group.nodes, in its order). Refused with
// exception 2, each member is read alone at once; answered short (a wrong reply), each
// has a wrong reply; both fall back.
GroupOutcome VisitGroup(ModbusLine& line, const ReadGroup& group, const std::vector<GroupMember>& members);
