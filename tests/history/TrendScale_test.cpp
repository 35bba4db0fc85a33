// The trend chart's decisions: the value axis, the time ticks, the gaps where the station
// was not reading, the text of an empty range.
#include "history/TrendScale.h"

#include <QDateTime>
#include <QTest>

namespace {

// Times in these tests are milliseconds since the epoch, as qint64, so a range or an offset is
// plain arithmetic: 10 * Second is 10000.
constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

// Gives a moment in May 2024 in local time, on the 14th unless a day is given. The labels in
// timeTicks() are turned back in local time too, so the expected texts do not depend on the zone
// of the machine.
qint64 At(int hour, int minute, int second = 0, int day = 14)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

// Reads at the given offsets in seconds; "f" before a number marks a failed one.
std::vector<TrendPoint> Reads(const QStringList& offsets)
{
    std::vector<TrendPoint> points;
    for (const QString& offset : offsets) {
        const bool failed = offset.startsWith(QLatin1Char('f'));
        // Offsets count from 12:00 on the 14th: "f10" loses its letter and becomes a failed read
        // at 12:00:10, and "-100" is a normal read at 11:58:20. Each point carries the value 100,
        // since the tests that use these points ask about times and kinds.
        points.push_back({At(12, 0) + (failed ? offset.mid(1) : offset).toLongLong() * Second, 100,
                          failed ? TrendKind::Failed : TrendKind::Normal});
    }
    return points;
}

} // namespace

using Gaps = std::vector<std::pair<qint64, qint64>>;

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once for each
// row that one adds. QFETCH finds a column by its name and type, so a column renamed or retyped in
// one slot has to change in the other as well.
class TrendScaleTest : public QObject {
    Q_OBJECT
private slots:
    void niceTick_data();
    void niceTick();
    void fitValues_data();
    void fitValues();
    void zoomValues_data();
    void zoomValues();
    void timeTicks_data();
    void timeTicks();
    void gaps_data();
    void gaps();
    void emptyRange_data();
    void emptyRange();
    void emptyReducedRange_data();
    void emptyReducedRange();
};

// The ticks expected are 1, 2 or 5 times a power of ten, and not below 1: a span of 847 gets 200,
// about four steps, and 3000 gets 500, six steps.
void TrendScaleTest::niceTick_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("tick");
    QTest::newRow("tiny") << 0.5 << 1.0;
    QTest::newRow("10") << 10.0 << 2.0;
    QTest::newRow("847") << 847.0 << 200.0;
    QTest::newRow("1000") << 1000.0 << 200.0;
    QTest::newRow("3000") << 3000.0 << 500.0;
    QTest::newRow("whole register") << 65535.0 << 20000.0;
}

void TrendScaleTest::niceTick()
{
    QFETCH(double, span);
    QFETCH(double, tick);
    QCOMPARE(NiceTick(span), tick);
}

// With no values the axis falls back to 0 to 100. Otherwise it has to hold both values, with room
// round them where the register's range allows it.
void TrendScaleTest::fitValues_data()
{
    QTest::addColumn<bool>("any");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<ValueScale>("scale");
    QTest::newRow("no values") << false << 0.0 << 0.0 << ValueScale{0, 100, 20};
    QTest::newRow("50 to 820") << true << 50.0 << 820.0 << ValueScale{0, 1000, 200};
    // A flat line has no span of its own, so the axis opens 6 to each side of 200 and the line
    // runs through the middle.
    QTest::newRow("flat line") << true << 200.0 << 200.0 << ValueScale{194, 206, 2};
    QTest::newRow("near zero") << true << 0.0 << 30.0 << ValueScale{0, 40, 10};
    // The room above is cut off at 65535, so only the lower side is widened, and the upper end is
    // no multiple of the tick.
    QTest::newRow("top of the register") << true << 65535.0 << 65535.0 << ValueScale{65530, 65535, 2};
    // With a tick of 20000 the last multiple inside the axis is 60000; the axis still ends at
    // 65535, not at 80000.
    QTest::newRow("whole register") << true << 0.0 << 65535.0 << ValueScale{0, 65535, 20000};
    QTest::newRow("limits and values") << true << 100.0 << 500.0 << ValueScale{0, 600, 100};
}

void TrendScaleTest::fitValues()
{
    QFETCH(bool, any);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(ValueScale, scale);
    // An absent pair is how FitValues is told that there are no values; the zeros in that row are
    // only fillers for the columns.
    const ValueScale fitted = FitValues(any ? std::optional(std::pair(low, high)) : std::nullopt);
    QCOMPARE(fitted, scale);
    // An axis must stay within what a 16-bit register can hold, whatever room was added round the
    // values.
    QVERIFY(fitted.min >= 0 && fitted.max <= 65535);
    if (any)
        QVERIFY(fitted.min <= low && fitted.max >= high);
}

// A zoom keeps the ends as given, without rounding them to the tick: 123.4 to 456.7 stays so and
// gets a tick of 100. Ends outside 0 to 65535 are cut back, and ends in the wrong order are
// swapped.
void TrendScaleTest::zoomValues_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<ValueScale>("scale");
    QTest::newRow("as dragged") << 123.4 << 456.7 << ValueScale{123.4, 456.7, 100};
    QTest::newRow("below zero") << -250.0 << 800.0 << ValueScale{0, 800, 200};
    QTest::newRow("above the register") << 60000.0 << 70000.0 << ValueScale{60000, 65535, 1000};
    QTest::newRow("upside down") << 900.0 << 100.0 << ValueScale{100, 900, 200};
    // An axis is at least 1 high: 300 to 300.2 grows upwards to 301. In the next row there is no
    // room above 65535, so it grows downwards to 65534.
    QTest::newRow("too thin") << 300.0 << 300.2 << ValueScale{300, 301, 1};
    QTest::newRow("thin at the top") << 65535.0 << 65535.0 << ValueScale{65534, 65535, 1};
}

void TrendScaleTest::zoomValues()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(ValueScale, scale);
    const ValueScale zoomed = ZoomValues(low, high);
    // Compared field by field, so a failure shows which of the three is wrong.
    QCOMPARE(zoomed.min, scale.min);
    QCOMPARE(zoomed.max, scale.max);
    QCOMPARE(zoomed.tick, scale.tick);
}

void TrendScaleTest::timeTicks_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<QString>("format");
    // Ticks stand on round clock times, not at steps from the start of the range: 14:30 is already
    // past at 14:30:17, so the first is 14:40, and 15:30 still fits before the end.
    QTest::newRow("last hour") << At(14, 30, 17) << At(15, 30, 17)
                               << QStringList{"14:40", "14:50", "15:00", "15:10", "15:20", "15:30"} << "HH:mm";
    // A tick exactly at the start of the range counts as inside, so 00:00 is kept.
    QTest::newRow("today") << At(0, 0) << At(15, 30)
                           << QStringList{"00:00", "02:00", "04:00", "06:00", "08:00", "10:00", "12:00", "14:00"}
                           << "HH:mm";
    // Steps shorter than a minute need seconds in the label, or 10:00:00 and 10:00:30 would read
    // the same.
    QTest::newRow("two minutes") << At(9, 59, 45) << At(10, 1, 45)
                                 << QStringList{"10:00:00", "10:00:30", "10:01:00", "10:01:30"} << "HH:mm:ss";
    // The range runs into the 15th, so the labels carry the date as well as the time.
    QTest::newRow("across midnight") << At(21, 10) << At(5, 50, 0, 15)
                                     << QStringList{"05-14 22:00", "05-15 00:00", "05-15 02:00", "05-15 04:00"}
                                     << "MM-dd HH:mm";
    // Day ticks stand at midnight. The range starts on the 7th at 15:30, after that day's
    // midnight, so the first label is the 8th.
    QTest::newRow("last 7 days") << At(15, 30, 0, 7) << At(15, 30)
                                 << QStringList{"05-08", "05-09", "05-10", "05-11", "05-12", "05-13", "05-14"}
                                 << "MM-dd";
    // 1 May 2024 is a Wednesday, so the first Monday is the 6th. The range ends 35 days later, on
    // 5 June, which leaves 3 June as the last one.
    QTest::newRow("five weeks: Mondays") << At(8, 0, 0, 1) << At(8, 0, 0, 1) + 35 * Day
                                         << QStringList{"05-06", "05-13", "05-20", "05-27", "06-03"} << "MM-dd";
}

void TrendScaleTest::timeTicks()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QStringList, ticks);
    QFETCH(QString, format);
    const TimeTicks made = RoundTimeTicks(from, to);
    QCOMPARE(made.format, format);
    QStringList labels;
    for (qint64 t : made.times) {
        QVERIFY(t >= from && t <= to);
        // A tick off by some milliseconds would still give the right label, so whole seconds are
        // checked apart from the text.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(t).time().msec(), 0);
        labels << QDateTime::fromMSecsSinceEpoch(t).toString(format);
    }
    QCOMPARE(labels, ticks);
}

void TrendScaleTest::gaps_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<qint64>("usual");
    QTest::addColumn<Gaps>("gaps");
    const qint64 t0 = At(12, 0);
    // Three intervals are not enough to call one of them usual. The interval is then 0, and even
    // the 880 seconds before the last read are no gap.
    QTest::newRow("too few to tell") << QStringList{"0", "10", "20", "900"} << qint64(0) << Gaps{};
    QTest::newRow("steady") << QStringList{"0", "10", "20", "30", "40", "50"} << 10 * Second << Gaps{};
    // The one interval of 360 seconds does not shift the usual one from 10. A gap runs from the
    // last read before the stop to the first one after it.
    QTest::newRow("a stop") << QStringList{"0", "10", "20", "30", "40", "400", "410", "420"} << 10 * Second
                            << Gaps{{t0 + 40 * Second, t0 + 400 * Second}};
    // From 30 to 80 is 50 seconds, exactly five times the usual 10, and that still counts as
    // reading.
    QTest::newRow("five intervals is no gap")
        << QStringList{"0", "10", "20", "30", "80", "90"} << 10 * Second << Gaps{};
    // A failed read shows that the station was at work, so its time counts towards the intervals
    // like that of a good one.
    QTest::newRow("failed reads are reading")
        << QStringList{"0", "f10", "f20", "f30", "f40", "50", "60"} << 10 * Second << Gaps{};
    QTest::newRow("two stops") << QStringList{"0", "5", "10", "15", "200", "205", "210", "600", "605"} << 5 * Second
                               << Gaps{{t0 + 15 * Second, t0 + 200 * Second}, {t0 + 210 * Second, t0 + 600 * Second}};
}

void TrendScaleTest::gaps()
{
    QFETCH(QStringList, reads);
    QFETCH(qint64, usual);
    // The alias is needed here: the comma inside the pair type would split the macro's arguments.
    QFETCH(Gaps, gaps);
    const std::vector<TrendPoint> points = Reads(reads);
    QCOMPARE(UsualInterval(points), usual);
    QCOMPARE(ReadingGaps(points), gaps);
}

void TrendScaleTest::emptyRange_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QStringList{} << "No reads in this range";
    // The range asked about is 12:00 to 13:00, offsets 0 to 3600, so these reads fall before and
    // after it.
    QTest::newRow("only outside") << QStringList{"-100", "5000"} << "No reads in this range";
    QTest::newRow("one failed") << QStringList{"f10"} << "No good reads in this range: 1 read failed";
    // The good read at 5000 lies outside the range, so it neither counts nor hides the three
    // failures.
    QTest::newRow("three failed") << QStringList{"f10", "f20", "f30", "5000"}
                                  << "No good reads in this range: 3 reads failed";
    QTest::newRow("one good among failed") << QStringList{"f10", "20", "f30"} << "";
}

void TrendScaleTest::emptyRange()
{
    QFETCH(QStringList, reads);
    QFETCH(QString, text);
    QCOMPARE(EmptyRangeText(Reads(reads), At(12, 0), At(12, 0) + Hour), text);
}

// Points reduced to columns keep a few of a column's failed reads: the answer's count tells them all.
void TrendScaleTest::emptyReducedRange_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<qint64>("counted");
    QTest::addColumn<QString>("text");
    QTest::newRow("thousands failed in two columns") << QStringList{"f10", "f2000"} << qint64(3600)
                                                    << "No good reads in this range: 3600 reads failed";
    // Only one failed point lies inside the hour, yet the text gives the 250 that were counted,
    // not the number of points kept.
    QTest::newRow("one failed kept of many") << QStringList{"-100", "f10", "5000"} << qint64(250)
                                             << "No good reads in this range: 250 reads failed";
    QTest::newRow("a good value among them") << QStringList{"f10", "20", "f30"} << qint64(3000) << "";
    // The run's reads added since the answer are counted from the points.
    QTest::newRow("more points than counted") << QStringList{"f10", "f20", "f30"} << qint64(1)
                                              << "No good reads in this range: 3 reads failed";
    QTest::newRow("nothing") << QStringList{} << qint64(0) << "No reads in this range";
}

void TrendScaleTest::emptyReducedRange()
{
    QFETCH(QStringList, reads);
    QFETCH(qint64, counted);
    QFETCH(QString, text);
    // Both fields take the same number, so one column is enough for a row.
    const ReadCounts count{counted, counted};
    QCOMPARE(EmptyRangeText(Reads(reads), At(12, 0), At(12, 0) + Hour, count), text);
}

QTEST_APPLESS_MAIN(TrendScaleTest)
#include "TrendScale_test.moc"
