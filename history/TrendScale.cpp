#include "history/TrendScale.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

} // namespace

double NiceTick(double span, int ticks)
{
    // A span of 110 over 6 ticks gives raw 18.3 and power 10: 10 is too small, 20 fits. The lower
    // bounds keep zero out of the logarithm and the division.
    const double raw = std::max(span, 1.0) / std::max(ticks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Stays when 5 times the power is too small: for raw 66.7 the tick is 100.
    double tick = 10 * power;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            tick = factor * power;
            break;
        }
    }
    return std::max(tick, 1.0);
}

ValueScale FitValues(std::optional<std::pair<double, double>> values)
{
    if (!values)
        return {0, 100, 20};
    // Values 100 to 200 get a headroom of 5 and a tick of 20: 95 goes down to 80, 205 up to 220.
    // An end cut off at 65535 is no multiple of the tick.
    const auto [low, high] = *values;
    // Room above and below the line, so that it never runs along the plot's edge; a flat
    // line gets a band around it.
    const double headroom = std::max((high - low) * 0.05, 5.0);
    const double tick = NiceTick(high - low + 2 * headroom);
    ValueScale scale;
    scale.tick = tick;
    scale.min = std::max(RegisterMin, std::floor((low - headroom) / tick) * tick);
    scale.max = std::min(RegisterMax, std::ceil((high + headroom) / tick) * tick);
    return scale;
}

ValueScale FitEngineering(std::optional<std::pair<double, double>> values)
{
    if (!values)
        return {0, 100, 20};
    const auto [low, high] = *values;
    // A flat line gets a band around it of a tenth of its size (or 1 around 0).
    const double band = high > low ? (high - low) * 0.05 : std::max(std::abs(low) * 0.1, 1.0);
    const double raw = (high - low + 2 * band) / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double tick = 10 * power;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            tick = factor * power;
            break;
        }
    }
    return {std::floor((low - band) / tick) * tick, std::ceil((high + band) / tick) * tick, tick};
}

ValueScale ZoomValues(double low, double high)
{
    if (high < low)
        std::swap(low, high);
    low = std::clamp(low, RegisterMin, RegisterMax);
    high = std::clamp(high, RegisterMin, RegisterMax);
    // At the top the unit is taken from below: 65535 to 65535 becomes 65534 to 65535.
    if (high - low < 1) {
        // Too thin to show: one unit, inside the range.
        high = std::min(RegisterMax, low + 1);
        low = high - 1;
    }
    return {low, high, NiceTick(high - low)};
}

TimeTicks RoundTimeTicks(qint64 from, qint64 to, int maxTicks)
{
    TimeTicks ticks;
    if (to <= from)
        return ticks;
    static const qint64 steps[] = {Second,  2 * Second, 5 * Second, 10 * Second, 15 * Second, 30 * Second,
                                   Minute,  2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
                                   Hour,    2 * Hour,   3 * Hour,   6 * Hour,    12 * Hour,   Day,
                                   2 * Day, 7 * Day,    14 * Day,   28 * Day};
    const qint64 span = to - from;
    qint64 step = steps[std::size(steps) - 1];
    // The first step that fits wins, so the table must stay ascending. For one hour and 7 ticks, 5
    // minutes gives 12 and fails, 10 minutes gives 6. A span too long for the whole table keeps 28
    // days.
    for (qint64 s : steps) {
        if (span / s <= maxTicks) {
            step = s;
            break;
        }
    }
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(from);
    if (step < Hour) {
        // Counted from the local midnight: a whole minute stays whole across the day.
        const qint64 midnight = QDateTime(first.date(), QTime(0, 0)).toMSecsSinceEpoch();
        // Rounds up to the first step at or after `from`: with steps of 10 minutes, 10:03 starts
        // at 10:10.
        for (qint64 t = midnight + ((from - midnight + step - 1) / step) * step; t <= to; t += step)
            ticks.times.push_back(t);
    } else if (step < Day) {
        // Whole hours of each local day, so that a change to summer time keeps them round.
        const int hours = int(step / Hour);
        for (QDate day = first.date().addDays(-1); QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch() <= to;
             day = day.addDays(1)) {
            for (int h = 0; h < 24; h += hours) {
                const qint64 t = QDateTime(day, QTime(h, 0)).toMSecsSinceEpoch();
                // An hour skipped by a clock change can map to the same moment as its neighbour;
                // the last check keeps the ticks ascending without repeats.
                if (t >= from && t <= to && (ticks.times.empty() || t > ticks.times.back()))
                    ticks.times.push_back(t);
            }
        }
    } else {
        // Local midnights, every so many days.
        const int days = int(step / Day);
        // Becomes the first midnight at or after `from`, then for whole weeks the next Monday:
        // Wednesday is day 3, so (8 - 3) % 7 adds 5 days; a Monday adds none.
        QDate day = first.date();
        if (QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch() < from)
            day = day.addDays(1);
        // Weeks start on Mondays.
        if (days == 7 || days == 14 || days == 28)
            day = day.addDays((8 - day.dayOfWeek()) % 7);
        // Adding calendar days, not 24 hours, keeps the ticks on midnight across a clock change.
        for (; QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch() <= to; day = day.addDays(days))
            ticks.times.push_back(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
    }
    const bool severalDays = QDateTime::fromMSecsSinceEpoch(to).date() != first.date();
    if (step < Minute)
        ticks.format = QStringLiteral("HH:mm:ss");
    else if (step >= Day)
        ticks.format = QStringLiteral("MM-dd");
    else
        ticks.format = severalDays ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm");
    return ticks;
}

qint64 UsualInterval(const std::vector<TrendPoint>& points)
{
    if (points.size() < size_t(MinIntervals) + 1)
        return 0;
    std::vector<qint64> intervals;
    intervals.reserve(points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i)
        intervals.push_back(points[i].time - points[i - 1].time);
    // Intervals of 10, 10, 10 and 600 s give 10 s: one long stop does not move the median as it
    // would a mean. For an even count this is the upper middle value.
    const auto middle = intervals.begin() + intervals.size() / 2;
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

std::vector<std::pair<qint64, qint64>> ReadingGaps(const std::vector<TrendPoint>& points)
{
    std::vector<std::pair<qint64, qint64>> gaps;
    const qint64 usual = UsualInterval(points);
    // Also 0 when more than half of the intervals are 0; then no pause can be judged against it.
    if (usual <= 0)
        return gaps;
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].time - points[i - 1].time > GapFactor * usual)
            gaps.emplace_back(points[i - 1].time, points[i].time);
    }
    return gaps;
}

namespace {

QString EmptyText(qint64 failed)
{
    if (failed <= 0)
        return QStringLiteral("No reads in this range");
    return failed == 1 ? QStringLiteral("No good reads in this range: 1 read failed")
                       : QStringLiteral("No good reads in this range: %1 reads failed").arg(failed);
}

} // namespace

namespace {

// The failed reads among the points in [from, to]; empty when one of them has a value.
std::optional<qint64> FailedOnly(const std::vector<TrendPoint>& points, qint64 from, qint64 to)
{
    qint64 failed = 0;
    for (const TrendPoint& p : points) {
        if (p.time < from || p.time > to)
            continue;
        if (p.kind != TrendKind::Failed)
            return std::nullopt;
        ++failed;
    }
    return failed;
}

} // namespace

QString EmptyRangeText(const std::vector<TrendPoint>& points, qint64 from, qint64 to)
{
    const std::optional<qint64> failed = FailedOnly(points, from, to);
    return failed ? EmptyText(*failed) : QString();
}

QString EmptyRangeText(const std::vector<TrendPoint>& points, qint64 from, qint64 to, const ReadCounts& counted)
{
    // No good value among the points is none in the range: the reduction keeps one of
    // every column that has one. Of the failed reads it keeps a few; they are as many as
    // were counted.
    const std::optional<qint64> failed = FailedOnly(points, from, to);
    return failed ? EmptyText(std::max(*failed, counted.failed)) : QString();
}
