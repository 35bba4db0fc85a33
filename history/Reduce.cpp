/*
 * Thins a series ordered by time in one forward pass. ReduceToColumns finds the range and each
 * column's end by binary search, Take notes the indices worth keeping in a Column, and Flush
 * copies those points out. Working with indices lets Flush restore time order and drop repeats by
 * a plain sort. A reduced column gives at most five points, whatever it held.
 */
#include "history/Reduce.h"

#include <algorithm>
#include <array>

namespace {

// The points of one pixel column worth keeping, as indices; -1 where there is none.
struct Column {
    std::array<qsizetype, 5> keep{-1, -1, -1, -1, -1};
    qsizetype& low() { return keep[0]; }
    qsizetype& high() { return keep[1]; }
    qsizetype& lowAlarm() { return keep[2]; }
    qsizetype& highAlarm() { return keep[3]; }
    qsizetype& failed() { return keep[4]; }
};

void Take(const std::vector<TrendPoint>& points, Column& column, qsizetype i)
{
    const TrendPoint& p = points[size_t(i)];
    if (p.kind == TrendKind::Failed) {
        if (column.failed() < 0)
            column.failed() = i;
        // A failed read stops here, so its value never counts as a low or a high.
        return;
    }
    // The strict comparison here and in `higher` keeps the earliest of equal values.
    auto lower = [&](qsizetype& slot) {
        if (slot < 0 || p.value < points[size_t(slot)].value)
            slot = i;
    };
    auto higher = [&](qsizetype& slot) {
        if (slot < 0 || p.value > points[size_t(slot)].value)
            slot = i;
    };
    lower(column.low());
    higher(column.high());
    // An alarm may fill an ordinary slot as well as an alarm slot; Flush writes it once.
    if (p.kind == TrendKind::Alarm) {
        lower(column.lowAlarm());
        higher(column.highAlarm());
    }
}

void Flush(const std::vector<TrendPoint>& points, Column& column, std::vector<TrendPoint>& out)
{
    std::array<qsizetype, 5> kept = column.keep;
    // Sorting puts the empty slots first and equal indices side by side: 7, 3, 7, 7, -1 becomes
    // -1, 3, 7, 7, 7, and points 3 and 7 are written.
    std::sort(kept.begin(), kept.end());
    qsizetype last = -1;
    for (qsizetype i : kept) {
        if (i >= 0 && i != last)
            out.push_back(points[size_t(i)]);
        last = i;
    }
    column = Column();
}

} // namespace

std::vector<TrendPoint> ReduceToColumns(const std::vector<TrendPoint>& points, qint64 from, qint64 to, int columns)
{
    std::vector<TrendPoint> out;
    if (to < from)
        return out;
    // At least one column, as the count is a divisor below.
    columns = std::clamp(columns, 1, 100000);
    auto byTime = [](const TrendPoint& p, qint64 t) { return p.time < t; };
    const auto first = std::lower_bound(points.begin(), points.end(), from, byTime);
    // With the upper bound here and the lower bound above, points exactly at `from` and `to` both
    // belong to the range.
    const auto end = std::upper_bound(points.begin(), points.end(), to,
                                      [](qint64 t, const TrendPoint& p) { return t < p.time; });
    if (first != points.begin())
        out.push_back(*(first - 1));

    if (end - first <= columns) {
        out.insert(out.end(), first, end);
    } else {
        // Column c holds the times t with (t - from) * columns / span == c; it begins at
        // from + ceil(c * span / columns). Found by a binary search per column, so that
        // the loop over the points only compares values.
        const qint64 span = to - from + 1;
        auto it = first;
        for (qint64 c = 0; c < columns && it != end; ++c) {
            // The first moment of the next column, rounded up: for 0 to 9 in 3 columns the span is
            // 10, and the columns begin at 0, 4 and 7, the last ending before 10.
            const qint64 next = c + 1 == columns ? to + 1 : from + ((c + 1) * span + columns - 1) / columns;
            const auto stop = std::lower_bound(it, end, next, byTime);
            Column column;
            for (; it != stop; ++it)
                Take(points, column, it - points.begin());
            Flush(points, column, out);
        }
    }

    if (end != points.end())
        out.push_back(*end);
    return out;
}
