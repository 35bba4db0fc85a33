/*
 * Answers what a trend line shows at the cursor's time and where the cursor goes next. CursorReach
 * gives the age up to which a read still counts, ReadAt applies it to find the read, and
 * CursorText turns the result into words. StepRead searches several lines at once for the
 * neighbouring time. The searches are binary, so every line must be ordered by time.
 */
#include "history/TrendCursor.h"

#include "history/TrendScale.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

CursorRead ReadAt(const std::vector<TrendPoint>& points, qint64 time, qint64 reach)
{
    // The first read after the time; the one before it is the read wanted. Of several reads at the
    // same time, the last one counts.
    const auto after = std::upper_bound(points.begin(), points.end(), time,
                                        [](qint64 t, const TrendPoint& p) { return t < p.time; });
    if (after == points.begin())
        return {};
    const TrendPoint& p = *std::prev(after);
    if (time - p.time > reach)
        return {};
    if (p.kind == TrendKind::Failed)
        return {CursorRead::Failed, 0, p.reason, p.time};
    return {CursorRead::Value, p.value, 0, p.time};
}

qint64 CursorReach(const std::vector<TrendPoint>& points, qint64 atLeast)
{
    // The same factor marks the gaps in the line, so a read stops counting at the age where a gap
    // begins. With too few reads the usual interval is 0 and atLeast decides.
    return std::max(qint64(GapFactor) * UsualInterval(points), atLeast);
}

QString CursorText(const CursorRead& read, const QStringList& reasons, int decimals, const QString& unit)
{
    switch (read.kind) {
    case CursorRead::None: return QStringLiteral("no read");
    case CursorRead::Failed: {
        // A reason outside the list gives an empty string, and so the plain "failed".
        const QString reason = reasons.value(qsizetype(read.reason));
        return reason.isEmpty() ? QStringLiteral("failed") : QStringLiteral("failed: ") + reason;
    }
    case CursorRead::Value: break;
    }
    // Negative decimals ask for the shortest text that reads back as the same number.
    const QString value = decimals >= 0 ? QString::number(read.value, 'f', decimals)
                                        : QString::number(read.value, 'g', QLocale::FloatingPointShortest);
    return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

qint64 StepRead(const std::vector<const std::vector<TrendPoint>*>& lines, qint64 time, bool forward, qint64 from,
                qint64 to)
{
    std::optional<qint64> best;
    for (const std::vector<TrendPoint>* points : lines) {
        if (forward) {
            // Strictly after the time, so repeated steps move on. With reads at 100 and 300 on one
            // line and 200 on another, a step forward from 100 gives 200.
            const auto next = std::upper_bound(points->begin(), points->end(), time,
                                               [](qint64 t, const TrendPoint& p) { return t < p.time; });
            if (next != points->end() && next->time <= to && (!best || next->time < *best))
                best = next->time;
        } else {
            // The read before the first one at or after the time is strictly earlier; the latest
            // of these over the lines wins.
            const auto at = std::lower_bound(points->begin(), points->end(), time,
                                             [](const TrendPoint& p, qint64 t) { return p.time < t; });
            if (at != points->begin() && std::prev(at)->time >= from && (!best || std::prev(at)->time > *best))
                best = std::prev(at)->time;
        }
    }
    return best.value_or(time);
}
