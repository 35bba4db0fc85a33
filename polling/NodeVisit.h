#pragma once
// One node visit as one job of the line: the node's own register, then in the remote
// mode the rule registers that JudgeNode reads, all on the line's thread against a copy
// of the record. No window: the outcome is handed to the readings' consumers on the
// station's thread (Readings.h).
#include "link/ModbusLine.h"
#include "polling/Readings.h"

// Visits node `node` (section `section`) with `record` as it was when the visit began.
// A record with a function code other than 3 or 4 (a file edited by hand) sends
// nothing and counts as a failed read. Every request made is in the outcome, in order.
NodeOutcome VisitNode(ModbusLine& line, int node, const QString& section, const NodeRecord& record);
