#pragma once
// The verdict a read leaves in the history, from the judgement that coloured its entry.
#include "polling/Judgement.h"

// "normal" for a green entry, "alarm" for a red one, "failed" for a failed read, and
// for a read whose alarm data could not be judged (maroon) the alarm description, its
// padding taken out, after "Data error" when the value itself was no switch state.
QString ReadVerdict(const NodeReading& reading);
