#pragma once
// What the trend's cursor reads at a moment: for each line the read it stands on, and
// the reads the arrow keys step to.
#include "history/HistoryRecord.h"

#include <QString>
#include <QStringList>
#include <vector>

// A line's read at a moment: the last read at or before it, unless that is older than
// `reach` (the station was not reading then: no read).
struct CursorRead {
    enum Kind { None, Value, Failed } kind = None;
    double value = 0;
    quint32 reason = 0;
    qint64 time = 0;
    friend bool operator==(const CursorRead&, const CursorRead&) = default;
};
CursorRead ReadAt(const std::vector<TrendPoint>& points, qint64 time, qint64 reach);

// How far back a read still counts at the cursor: a few of the line's usual intervals,
// at least `atLeast` (a pixel column's time, where the reads are reduced).
qint64 CursorReach(const std::vector<TrendPoint>& points, qint64 atLeast);

// The text of a line at the cursor: "21.5 °C", "failed: no answer", "failed", "no read".
QString CursorText(const CursorRead& read, const QStringList& reasons, int decimals, const QString& unit);

// The time of the next read after `time` (forward) or the last before it of any line, in
// [from, to]; `time` itself when there is none.
qint64 StepRead(const std::vector<const std::vector<TrendPoint>*>& lines, qint64 time, bool forward, qint64 from,
                qint64 to);
