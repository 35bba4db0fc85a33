// The reduction of a trend to its pixel columns, without a window.
#include "history/Reduce.h"

#include <QTest>

namespace {

// "t:v" a normal read, "t:va" an alarm, "t:vo" a read that could not be judged, "t:f" a
// failed read; separated by blanks.
std::vector<TrendPoint> Points(const QString& text)
{
    std::vector<TrendPoint> points;
    // Skipping the empty parts makes an empty text give no points, which the "no points" and "no
    // reads" rows rely on. Each item must hold a colon, since the second part is read as it
    // stands.
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        // A point starts as a normal read of value 0; a failed read changes only its kind, so its
        // value stays 0.
        TrendPoint p{parts[0].toLongLong(), 0, TrendKind::Normal};
        QString value = parts[1];
        if (value == QLatin1String("f")) {
            p.kind = TrendKind::Failed;
        } else {
            if (value.endsWith(QLatin1Char('a')))
                p.kind = TrendKind::Alarm;
            if (value.endsWith(QLatin1Char('o')))
                p.kind = TrendKind::Other;
            // Only a kind set by a suffix has a letter to cut: "50a" becomes 50, while a plain
            // "50" must keep its last digit.
            if (p.kind != TrendKind::Normal)
                value.chop(1);
            p.value = value.toDouble();
        }
        points.push_back(p);
    }
    return points;
}

// The inverse of Points, so that a failed comparison prints both point lists in the notation of
// the data rows. A failed read is written without its value, so these comparisons do not check
// what value it carries.
QString Text(const std::vector<TrendPoint>& points)
{
    QStringList items;
    for (const TrendPoint& p : points) {
        if (p.kind == TrendKind::Failed) {
            items << QStringLiteral("%1:f").arg(p.time);
            continue;
        }
        const char* suffix = p.kind == TrendKind::Alarm ? "a" : p.kind == TrendKind::Other ? "o" : "";
        // The default number format drops trailing zeros, so 820 comes out as "820" and -21.25
        // with its decimals. The expected texts must be written the same way.
        items << QStringLiteral("%1:%2%3").arg(p.time).arg(p.value).arg(QLatin1String(suffix));
    }
    return items.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots in order and feeds each one from the slot of the same name ending
// in _data, where there is one. The first three cover ReduceToColumns, which takes all points at
// once; the streamed ones cover ColumnReduction, which gets them one by one.
class ReduceTest : public QObject {
    Q_OBJECT
private slots:
    void columns_data();
    void columns();
    void busyWeek();
    void streamed_data();
    void streamed();
    void streamedWeekKeepsEveryColumn();
};

void ReduceTest::columns_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as many as columns: kept") << "0:5 1:6 2:7" << qint64(0) << qint64(2) << 3 << "0:5 1:6 2:7";
    // One neighbour on each side of 5 to 15 stays, at 0 and 20, so that a line can enter and leave
    // the picture; the point at 30 is further out and goes.
    QTest::newRow("nearest outside kept")
        << "0:1 10:2 11:3 20:4 30:5" << qint64(5) << qint64(15) << 10 << "0:1 10:2 11:3 20:4";
    QTest::newRow("none inside") << "0:1 20:4" << qint64(5) << qint64(15) << 10 << "0:1 20:4";
    // Eight moments over two columns: 0 to 3 fall in the first, with extremes 9 and 1, and 4 to 7
    // in the second, with 2 and 8. The extremes come out in time order, not lowest first.
    QTest::newRow("min and max per column")
        << "0:5 1:9 2:1 3:4 4:7 5:2 6:8 7:3" << qint64(0) << qint64(7) << 2 << "1:9 2:1 5:2 6:8";
    // 1 and 90 are the extremes; both alarms lie between them and still stay, while the normal
    // read of 60 is dropped.
    QTest::newRow("alarms between the extremes")
        << "0:1 1:50a 2:40a 3:90 4:60" << qint64(0) << qint64(4) << 1 << "0:1 1:50a 2:40a 3:90";
    // A point that is both the highest value and an alarm comes out once, not once for each
    // reason.
    QTest::newRow("an extreme that is an alarm") << "0:1 1:99a 2:50 3:40" << qint64(0) << qint64(3) << 1 << "0:1 1:99a";
    // Of the two failed reads in the column the first is enough to break the line between 1 and 9.
    QTest::newRow("failed read keeps the gap") << "0:1 1:f 2:f 3:9 4:5" << qint64(0) << qint64(4) << 1 << "0:1 1:f 3:9";
    QTest::newRow("failed reads only") << "0:f 1:f 2:f" << qint64(0) << qint64(2) << 1 << "0:f";
    // With equal values the lowest and the highest are the same first point, again given once.
    QTest::newRow("ties keep the first") << "0:5 1:5 2:5" << qint64(0) << qint64(2) << 1 << "0:5";
    QTest::newRow("unjudged reads are values") << "0:3o 1:1 2:2" << qint64(0) << qint64(2) << 1 << "0:3o 1:1";
    QTest::newRow("both ends of the range inside") << "0:1 4:5 5:2 9:9" << qint64(0) << qint64(9) << 1 << "0:1 9:9";
    QTest::newRow("reversed range") << "0:1 5:2" << qint64(5) << qint64(0) << 10 << "";
    QTest::newRow("no points") << "" << qint64(0) << qint64(10) << 10 << "";
}

void ReduceTest::columns()
{
    QFETCH(QString, points);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    QFETCH(QString, expected);
    QCOMPARE(Text(ReduceToColumns(Points(points), from, to, columns)), expected);
}

// A week at one read a second, with alarms and failed reads here and there: every
// column keeps its extremes, its alarms and its gaps, in few points.
void ReduceTest::busyWeek()
{
    constexpr qint64 Week = 604'800;
    constexpr int Columns = 1000;
    std::vector<TrendPoint> points;
    points.reserve(Week);
    quint32 seed = 12345;
    for (qint64 t = 0; t < Week; ++t) {
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same week in each
        // run, so a failing column can be reproduced.
        seed = seed * 1103515245u + 12345u;
        const quint16 value = quint16((seed >> 8) % 1000);
        // Failure is decided first, so a failed read is never also an alarm. It keeps its drawn
        // value here, such as 995; a reduction that took this for an extreme would lose the
        // column's real one and fail the comparison below.
        const TrendKind kind = (seed >> 20) % 997 == 0 ? TrendKind::Failed
            : value > 990                              ? TrendKind::Alarm
                                                       : TrendKind::Normal;
        points.push_back({t * 1000, value, kind});
    }
    const qint64 from = 0, to = (Week - 1) * 1000;
    const std::vector<TrendPoint> shown = ReduceToColumns(points, from, to, Columns);
    // Five points a column at most: 5000 shown out of 604,800, about 605 reads to a column.
    QVERIFY(shown.size() <= size_t(5 * Columns));
    QVERIFY(std::is_sorted(shown.begin(), shown.end(),
                           [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; }));

    struct Summary {
        // The start values lie outside the 0 to 999 that are drawn, so a column without a value
        // cannot be mistaken for one that has some.
        int low = 65536, high = -1;
        bool alarm = false, failed = false;
        bool operator==(const Summary&) const = default;
    };
    auto summarise = [&](const std::vector<TrendPoint>& of) {
        std::vector<Summary> columns(Columns);
        for (const TrendPoint& p : of) {
            // The + 1 counts the last moment into the range: 604,799,000 * 1000 / 604,799,001
            // gives 999, the last index, where a division without it would give 1000, past the
            // end. The index is valid only for points from `from` to `to`, as all are here.
            Summary& s = columns[size_t(p.time * Columns / (to - from + 1))];
            if (p.kind == TrendKind::Failed) {
                s.failed = true;
                continue;
            }
            s.low = std::min(s.low, int(p.value));
            s.high = std::max(s.high, int(p.value));
            s.alarm = s.alarm || p.kind == TrendKind::Alarm;
        }
        return columns;
    };
    const std::vector<Summary> all = summarise(points), kept = summarise(shown);
    for (int c = 0; c < Columns; ++c)
        QVERIFY2(all[size_t(c)] == kept[size_t(c)], qPrintable(QStringLiteral("column %1").arg(c)));
}

// The reduction as the reads stream in (the history's query): a column with few reads
// keeps them exactly, a busy one its extremes, its alarms and its first failed read.
void ReduceTest::streamed_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("expected");
    // Three reads in one column all stay, even the 6 that is no extreme. ReduceToColumns, by
    // contrast, thins three equal reads in a column to one.
    QTest::newRow("a span shorter than a column: drawn exactly")
        << "0:5 1:6 2:7" << qint64(0) << qint64(2) << 1 << "0:5 1:6 2:7";
    QTest::newRow("fewer reads than columns: drawn exactly")
        << "0:5 3:9 6:1 9:4" << qint64(0) << qint64(9) << 10 << "0:5 3:9 6:1 9:4";
    // Five reads per column are enough to be reduced: 0 to 4 leave 9 and 1, and 5 to 9 leave 2 and
    // 8.
    QTest::newRow("a column's min and max kept")
        << "0:5 1:9 2:1 3:4 4:7 5:2 6:8 7:3 8:6 9:5" << qint64(0) << qint64(9) << 2 << "1:9 2:1 5:2 6:8";
    QTest::newRow("a lone failed read kept as a break")
        << "0:1 1:2 2:f 3:4 4:5 5:3" << qint64(0) << qint64(5) << 1 << "0:1 2:f 4:5";
    QTest::newRow("alarms of a busy column kept")
        << "0:1 1:50a 2:40a 3:90 4:60 5:70" << qint64(0) << qint64(5) << 1 << "0:1 1:50a 2:40a 3:90";
    // Below zero the highest is the one nearest zero, -19.5, and the lowest is -21.25; the
    // decimals must survive unrounded.
    QTest::newRow("engineering values with decimals")
        << "0:-20.5 1:-19.5 2:-21.25 3:-20 4:-20" << qint64(0) << qint64(4) << 1 << "1:-19.5 2:-21.25";
    QTest::newRow("failed reads only") << "0:f 1:f 2:f 3:f 4:f" << qint64(0) << qint64(4) << 1 << "0:f";
    QTest::newRow("no reads") << "" << qint64(0) << qint64(10) << 10 << "";
}

void ReduceTest::streamed()
{
    QFETCH(QString, points);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    QFETCH(QString, expected);
    // The range and the column count are fixed before the first read. The reads are added in time
    // order, and the result is taken once after the last.
    ColumnReduction reduction(from, to, columns);
    for (const TrendPoint& p : Points(points))
        reduction.Add(p);
    QCOMPARE(Text(reduction.Take()), expected);
}

// A week at one read a second through the streamed reduction: every column's lowest and
// highest value, alarm and failed read survive, in at most five points a column.
void ReduceTest::streamedWeekKeepsEveryColumn()
{
    constexpr qint64 Week = 604'800;
    // 997 does not divide the range evenly: a column is about 606,618.86 ms wide, so its borders
    // fall between whole milliseconds and the rounding is put to the test.
    constexpr int Columns = 997;
    const qint64 from = 0, to = (Week - 1) * 1000;
    ColumnReduction reduction(from, to, Columns);
    struct Summary {
        // Comparing doubles for equality holds here because kept points should carry the very
        // values that were added, not computed ones.
        double low = 1e9, high = -1e9;
        bool alarm = false, failed = false;
        bool operator==(const Summary&) const = default;
    };
    std::vector<Summary> all(Columns), kept(Columns);
    auto add = [&](std::vector<Summary>& to, const TrendPoint& p) {
        // The column comes from the reduction itself, so both tallies use its borders. The
        // parameter `to` hides the end of the range in this lambda.
        Summary& s = to[size_t(reduction.ColumnOf(p.time))];
        if (p.kind == TrendKind::Failed) {
            s.failed = true;
            return;
        }
        s.low = std::min(s.low, p.value);
        s.high = std::max(s.high, p.value);
        s.alarm = s.alarm || p.kind == TrendKind::Alarm;
    };
    quint32 seed = 7;
    for (qint64 t = 0; t < Week; ++t) {
        seed = seed * 1103515245u + 12345u;
        // Tenths from -500.0 to 499.9; those from 499.1 up become alarms unless the read failed.
        const double value = double((seed >> 8) % 10000) / 10 - 500;
        const TrendKind kind = (seed >> 20) % 997 == 0 ? TrendKind::Failed
            : value > 499                              ? TrendKind::Alarm
                                                       : TrendKind::Normal;
        const TrendPoint p{t * 1000, kind == TrendKind::Failed ? 0 : value, kind};
        add(all, p);
        reduction.Add(p);
    }
    const std::vector<TrendPoint> shown = reduction.Take();
    QVERIFY(shown.size() <= size_t(5 * Columns));
    QVERIFY(std::is_sorted(shown.begin(), shown.end(),
                           [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; }));
    // The kept points are tallied only after Take, so ColumnOf must go on answering once the
    // points have been handed over.
    for (const TrendPoint& p : shown)
        add(kept, p);
    for (int c = 0; c < Columns; ++c)
        QVERIFY2(all[size_t(c)] == kept[size_t(c)], qPrintable(QStringLiteral("column %1").arg(c)));
    // The columns tile the range: each begins where the one before ends.
    for (int c = 0; c < Columns; ++c) {
        // A column's first millisecond and the last one before the next start must both map back
        // to it. For the last column this asks for ColumnStart(997), one past the highest index,
        // which has to give the end of the range.
        QCOMPARE(reduction.ColumnOf(reduction.ColumnStart(c)), c);
        QCOMPARE(reduction.ColumnOf(reduction.ColumnStart(c + 1) - 1), c);
    }
}

// Runs the tests without creating an application object, which these plain computations do not
// need; a test that uses an event loop would need another main.
QTEST_APPLESS_MAIN(ReduceTest)
#include "Reduce_test.moc"
