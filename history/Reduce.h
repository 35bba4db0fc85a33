#pragma once
// The reduction of a trend to what its pixels can show.
#include "history/HistoryRecord.h"

#include <vector>

// The points of `points` (ordered by time) that lie in [from, to], for a plot `columns`
// pixels wide. Up to `columns` points are kept as they are. More are reduced per pixel
// column to its lowest and highest value, its lowest and highest alarm (so that every
// column with an alarm still shows one) and its first failed read (so that the gap
// stays), in time order. The nearest point on either side of the range is kept too, so
// that the line runs on to the plot's edges.
std::vector<TrendPoint> ReduceToColumns(const std::vector<TrendPoint>& points, qint64 from, qint64 to, int columns);
