/*
 * Thins a time-ordered trend down to a few points per pixel column, once over a vector held in
 * memory and once over reads arriving one by one. Both ways share the integer mapping from time to
 * column and the five candidates per column, where one point may fill several slots and is written
 * once. ReduceToColumns finds column borders by binary search. ColumnReduction collects one open
 * column through Add, closes it in EndColumn when a read passes its end, and gives up the result
 * in Take.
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

// A failed point competes for the failed slot alone, so its value never affects the extremes. The
// strict comparisons keep the earliest of equal values.
void Take(const std::vector<TrendPoint>& points, Column& column, qsizetype i)
{
    const TrendPoint& p = points[size_t(i)];
    if (p.kind == TrendKind::Failed) {
        if (column.failed() < 0)
            column.failed() = i;
        return;
    }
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
    if (p.kind == TrendKind::Alarm) {
        lower(column.lowAlarm());
        higher(column.highAlarm());
    }
}

void Flush(const std::vector<TrendPoint>& points, Column& column, std::vector<TrendPoint>& out)
{
    // Indices follow time, so sorting them restores time order, puts the empty -1 slots first and
    // brings duplicates together. With {7, 3, 7, 7, -1} the output is points 3 and 7.
    std::array<qsizetype, 5> kept = column.keep;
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
    columns = std::clamp(columns, 1, 100000);
    auto byTime = [](const TrendPoint& p, qint64 t) { return p.time < t; };
    // Both ends are inclusive: first is the earliest point at or after from, end is one past the
    // last at or before to. The searches need points sorted by time.
    const auto first = std::lower_bound(points.begin(), points.end(), from, byTime);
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
            // With from 0, to 9 and 4 columns the span is 10 and the borders fall at 3, 5, 8 and
            // 10, so the columns hold 0..2, 3..4, 5..7 and 8..9.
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

// Raising to up to from keeps the span at least 1, so ColumnOf can divide by it even for a
// reversed range.
ColumnReduction::ColumnReduction(qint64 from, qint64 to, int columns)
    : from_(from), to_(std::max(from, to)), span_(std::max(from, to) - from + 1), columns_(std::clamp(columns, 1, 100000))
{
}

int ColumnReduction::ColumnOf(qint64 time) const
{
    // The offset is at most span - 1, which keeps the result below columns_. The 128-bit type
    // holds the product for long spans.
    const __int128 offset = std::clamp(time, from_, to_) - from_;
    return int(offset * columns_ / span_);
}

qint64 ColumnReduction::ColumnStart(int column) const
{
    // The first t with (t - from) * columns / span == column: from + ceil(column * span / columns).
    column = std::clamp(column, 0, columns_);
    // One past the last column gives the end of the range, which Add uses as the limit of the last
    // column.
    if (column == columns_)
        return to_ + 1;
    return from_ + qint64((__int128(column) * span_ + columns_ - 1) / columns_);
}

void ColumnReduction::Keep(Kept& slot, const TrendPoint& point, bool lower)
{
    if (slot.order < 0 || (lower ? point.value < slot.point.value : point.value > slot.point.value))
        slot = {count_, point};
}

void ColumnReduction::Add(const TrendPoint& point)
{
    // Comparing with next_ spares a division for reads that stay in the open column. It also means
    // that reads must come in time order, as an earlier one would be counted to the open column.
    if (column_ < 0 || point.time >= next_) {
        EndColumn();
        column_ = ColumnOf(point.time);
        next_ = ColumnStart(column_ + 1);
    }
    // Whether the column stays exact is known only once it ends, so the first reads are stored
    // here while the candidates below are tracked as well.
    if (count_ < ExactReads)
        exact_[size_t(count_)] = point;
    ++counted_.reads;
    if (point.kind == TrendKind::Failed) {
        ++counted_.failed;
        if (kept_[4].order < 0)
            kept_[4] = {count_, point};
    } else {
        Keep(kept_[0], point, true);
        Keep(kept_[1], point, false);
        if (point.kind == TrendKind::Alarm) {
            Keep(kept_[2], point, true);
            Keep(kept_[3], point, false);
        }
    }
    // Raised last, because the slots filled above take count_ as the read's place in the column.
    ++count_;
}

void ColumnReduction::EndColumn()
{
    reduced_ = reduced_ || count_ > ExactReads;
    if (count_ <= ExactReads) {
        out_.insert(out_.end(), exact_.begin(), exact_.begin() + count_);
    } else {
        // Values 5, 9, 9, 1, 3 without alarms leave the low at place 3 and the high at place 1, so
        // 9 and then 1 are written.
        std::array<Kept, 5> kept = kept_;
        std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.order < b.order; });
        qint64 last = -1;
        for (const Kept& k : kept) {
            if (k.order >= 0 && k.order != last)
                out_.push_back(k.point);
            last = k.order;
        }
    }
    count_ = 0;
    kept_ = {};
}

std::vector<TrendPoint> ColumnReduction::Take()
{
    // The last column has no later read to close it, so it is closed here. The totals and the
    // reduced flag carry on past this call.
    EndColumn();
    column_ = -1;
    return std::exchange(out_, {});
}
