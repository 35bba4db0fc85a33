#pragma once
// The verdict a read leaves in the history, from the judgement's verdict.
#include "polling/Judgement.h"

// "normal", "alarm" and "failed" for those verdicts, and for a read whose alarm data
// could not be judged the alarm description, its padding taken out, after "Data error"
// when the value itself was no switch state.
QString ReadVerdict(const NodeReading& reading);
