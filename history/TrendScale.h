#pragma once
// The trend chart's decisions that need no window: the value axis's range and round
// ticks, the time axis's ticks on round local times, where the line breaks because the
// station was not reading, and what an empty range says.
#include "history/HistoryRecord.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// A value axis: its range and the distance of its ticks, which lie on multiples of it.
struct ValueScale {
    double min = 0;
    double max = 100;
    double tick = 20;
    friend bool operator==(const ValueScale&, const ValueScale&) = default;
};

// The registers hold 0 to 65535: the axis never shows more.
constexpr double RegisterMin = 0;
constexpr double RegisterMax = 65535;

// A round tick distance (1, 2 or 5 times a power of ten, at least 1) that gives about
// `ticks` ticks over `span`.
double NiceTick(double span, int ticks = 6);

// The axis for values from `low` to `high` (the limits included): some headroom on both
// sides, ends on round numbers, within the register's range. Without values: 0 to 100.
ValueScale FitValues(std::optional<std::pair<double, double>> values);

// The same for engineering values, which may be negative, beyond the registers' range
// or a fraction apart: ticks of any power of ten, no range to keep within.
ValueScale FitEngineering(std::optional<std::pair<double, double>> values);

// The axis for a zoomed rectangle: the rectangle's values within the register's range,
// with round ticks.
ValueScale ZoomValues(double low, double high);

// Time ticks on round local times (whole seconds, minutes, hours, midnights) between
// `from` and `to` (ms since the epoch), at most about `maxTicks` of them, and the format
// of their labels.
struct TimeTicks {
    std::vector<qint64> times;
    QString format;
};
TimeTicks RoundTimeTicks(qint64 from, qint64 to, int maxTicks = 7);

// The usual time between two reads: the median of the intervals between the reads
// (failed ones included: the station was reading). 0 while there are too few reads to
// tell (fewer than MinIntervals intervals).
constexpr int MinIntervals = 4;
qint64 UsualInterval(const std::vector<TrendPoint>& points);

// Where the station was not reading: each pair of neighbouring reads further apart than
// GapFactor times the usual interval, as (time of the read before, time of the read after).
constexpr int GapFactor = 5;
std::vector<std::pair<qint64, qint64>> ReadingGaps(const std::vector<TrendPoint>& points);

// What the chart says over a range whose reads in view are `points`: nothing when one of
// them has a value, "No reads in this range", or how many failed.
QString EmptyRangeText(const std::vector<TrendPoint>& points, qint64 from, qint64 to);
// The same for points reduced to pixel columns, which keep a column's good values but
// not each of its failed reads: the failed reads are told by `counted`, the answer's own
// count of the range's reads.
QString EmptyRangeText(const std::vector<TrendPoint>& points, qint64 from, qint64 to, const ReadCounts& counted);
