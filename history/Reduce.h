#pragma once
// The reduction of a trend to what its pixels can show.
#include "history/HistoryRecord.h"

#include <array>
#include <vector>

// The points of `points` (ordered by time) that lie in [from, to], for a plot `columns`
// pixels wide. Up to `columns` points are kept as they are. More are reduced per pixel
// column to its lowest and highest value, its lowest and highest alarm (so that every
// column with an alarm still shows one) and its first failed read (so that the gap
// stays), in time order. The nearest point on either side of the range is kept too, so
// that the line runs on to the plot's edges.
std::vector<TrendPoint> ReduceToColumns(const std::vector<TrendPoint>& points, qint64 from, qint64 to, int columns);

// The same reduction as the reads stream in, for a query that never holds them all:
// reads are added in time order within [from, to]. A pixel column with up to ExactReads
// reads keeps them as they are; one with more keeps its lowest and highest value, its
// lowest and highest alarm and its first failed read (the line's break), in time order.
// What is kept is bounded by the columns, not by the reads.
class ColumnReduction {
public:
    static constexpr int ExactReads = 4;
    ColumnReduction(qint64 from, qint64 to, int columns);

    int Columns() const { return columns_; }
    // The column of a time in [from, to], and the first time of a column (0..columns).
    int ColumnOf(qint64 time) const;
    qint64 ColumnStart(int column) const;

    void Add(const TrendPoint& point);
    // Ends the last column and hands the points kept over.
    std::vector<TrendPoint> Take();
    // A column had more reads than it keeps (after Take).
    bool Reduced() const { return reduced_; }
    // Every read added, and the failed ones among them.
    ReadCounts Counted() const { return counted_; }

private:
    struct Kept {
        qint64 order = -1; // the read's place in its column; -1: none
        TrendPoint point;
    };
    void Keep(Kept& slot, const TrendPoint& point, bool lower);
    void EndColumn();

    qint64 from_ = 0, to_ = 0, span_ = 1;
    int columns_ = 1;
    int column_ = -1;
    qint64 next_ = 0; // the first time of the next column
    qint64 count_ = 0;
    std::array<TrendPoint, ExactReads> exact_{};
    // low, high, low alarm, high alarm, first failed
    std::array<Kept, 5> kept_{};
    std::vector<TrendPoint> out_;
    bool reduced_ = false;
    ReadCounts counted_;
};
