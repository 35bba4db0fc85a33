// The trend window on the offscreen platform over a real history file: the line with
// its gaps, alarms and limits, the ranges, the reduction of a large range, live update,
// zoom, and the CSV and PNG it writes.
#include "history/HistoryStore.h"
#include "window/TrendChartView.h"
#include "window/TrendLineItem.h"
#include "window/TrendWindow.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

namespace {

// Times are in milliseconds, as the history and the chart's time axis have them. Milliseconds
// since the epoch do not fit into 32 bits, hence qint64 throughout.
constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

// The key that Read and BoilerNode use unless told otherwise: section, slave and register.
const NodeKey Boiler{QStringLiteral("node_info2"), 1, 1};

// A failed read is passed as std::nullopt with the verdict Failed. The last field, the reason, is
// left empty; tests that need one set it on the returned read.
HistoryRead Read(qint64 time, std::optional<quint16> value, const QString& verdict, const NodeKey& key = Boiler)
{
    // The name is the same whatever the key, so a read of another node differs from the boiler's
    // by its key alone.
    return {time, key.section, QStringLiteral("Boiler temperature"), key.slave, key.reg, value, verdict, {}};
}

TrendNode BoilerNode(bool limits = true)
{
    // Without limits both stay std::nullopt, and the window then draws no limit lines.
    TrendNode node{Boiler, QStringLiteral("Boiler temperature"), std::nullopt, std::nullopt};
    if (limits) {
        node.lowerLimit = 100;
        node.upperLimit = 500;
    }
    return node;
}

QList<QLineSeries*> LineSeries(QChart* chart)
{
    QList<QLineSeries*> lines;
    for (QAbstractSeries* series : chart->series()) {
        // The type is checked before the cast, so the static_cast meets line series alone. The
        // limits are among them, and so is the series behind the value line, whose points are
        // drawn by TrendLineItem.
        if (series->type() == QAbstractSeries::SeriesTypeLine)
            lines.append(static_cast<QLineSeries*>(series));
    }
    return lines;
}

QLineSeries* Named(QChart* chart, const QString& name)
{
    for (QLineSeries* series : LineSeries(chart)) {
        if (series->name() == name)
            return series;
    }
    // Null when no series has that name, so callers check the result before they use it.
    return nullptr;
}

// A stretch of the value line as drawn: its points between two breaks, and its pen.
struct Stretch {
    // One run of good points with a copy of the line's pen. The accessors have the names
    // QLineSeries uses.
    QList<QPointF> drawn;
    QPen linePen;
    QList<QPointF> points() const { return drawn; }
    qsizetype count() const { return drawn.size(); }
    QPen pen() const { return linePen; }
};

// The stretches of the value line: the line item's path split at its breaks.
QList<std::shared_ptr<const Stretch>> Stretches(QChart* chart)
{
    QList<std::shared_ptr<const Stretch>> stretches;
    // The line item is a child of the chart and not one of its series, so it is looked for among
    // the graphics items; other children fail the cast and are passed over.
    for (QGraphicsItem* child : chart->childItems()) {
        auto* item = dynamic_cast<TrendLineItem*>(child);
        if (!item)
            continue;
        for (const TrendLineItem::Line& line : item->Lines()) {
            Stretch stretch{{}, line.pen};
            for (const QPointF& p : line.points) {
                // A NaN as y marks a break. The point itself is not part of any stretch.
                if (!std::isnan(p.y())) {
                    stretch.drawn.append(p);
                    continue;
                }
                // Two breaks in a row, or one at the start, must not yield an empty stretch. The
                // stretch is copied into the list, so clearing the points below leaves the stored
                // one whole, and the pen stays for the next.
                if (!stretch.drawn.isEmpty())
                    stretches.append(std::make_shared<const Stretch>(stretch));
                stretch.drawn.clear();
            }
            // The last stretch has no break after it and is added here. A line without good points
            // still gives one empty stretch if the list has none yet, so that limitsInTwoColours
            // can ask for the pen of a line over no reads.
            if (!stretch.drawn.isEmpty() || stretches.isEmpty())
                stretches.append(std::make_shared<const Stretch>(stretch));
        }
    }
    return stretches;
}

QScatterSeries* Alarms(QChart* chart)
{
    // The first scatter series is taken for the alarm points; null when the chart has none.
    for (QAbstractSeries* series : chart->series()) {
        if (series->type() == QAbstractSeries::SeriesTypeScatter)
            return static_cast<QScatterSeries*>(series);
    }
    return nullptr;
}

// Until the reads asked for are drawn.
bool Drawn(TrendWindow& window)
{
    // Choosing a range returns before its reads are there, so tests call this before looking at
    // the points. False after 10 seconds; the callers turn that into a failure or a warning.
    const bool came = QTest::qWaitFor([&window] { return !window.IsLoading(); }, 10000);
    // The chart's own updates after a drawing (its legend) come through the event loop.
    QCoreApplication::processEvents();
    return came;
}

// A station's history in a temporary folder and a clock that the test moves.
struct Fixture {
    // The folder is declared before the store and so is removed after the store is gone. Windows
    // from Open keep a pointer to the store, so a test must let go of them before the Fixture, as
    // it does by declaring them after it.
    QTemporaryDir dir;
    HistoryStore store;
    // Half past three in the afternoon, local time: today is then 15 hours and 30 minutes long,
    // which the row "today" of ranges_data counts on.
    qint64 now = QDateTime(QDate(2024, 5, 14), QTime(15, 30)).toMSecsSinceEpoch();
    // Reads now at each call, so a test moves the window's time by changing f.now. It holds this
    // Fixture's address.
    TrendWindow::Clock clock = [this] { return QDateTime::fromMSecsSinceEpoch(now); };

    Fixture()
    {
        // Without a store no test here means anything, so a failure ends the whole run and does
        // not just fail one test.
        if (!store.Open(dir.path()))
            qFatal("history: %s", qPrintable(store.Error()));
    }
    std::unique_ptr<TrendWindow> Open(TrendNode node = BoilerNode())
    {
        // The window is shown and its first range, the last hour, is loaded before it is returned.
        // A test has to record and commit its first reads before it calls Open, or they arrive as
        // a live update.
        auto window = std::make_unique<TrendWindow>(node, &store, clock);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("trend window not exposed");
        if (!Drawn(*window))
            qWarning("trend window not drawn");
        return window;
    }
};

} // namespace

class TrendWindowTest : public QObject {
    Q_OBJECT
private slots:
    void drawsLineGapsAlarmsAndLimits();
    void noLimitsWithoutACustomAnalogRule();
    void ranges_data();
    void ranges();
    void largeRangeIsReduced();
    void liveUpdate();
    void zoomByDraggingAndBackByRightClick();
    void zoomShowsTheDetail();
    void exportCsvOfTheShownRange();
    void saveImage();
    void alarmPointsAboveTheLine();
    void historyUnavailable();
    void valueAxisStaysInTheRegistersRange_data();
    void valueAxisStaysInTheRegistersRange();
    void limitsInTwoColours();
    void emptyRangeSaysSo_data();
    void emptyRangeSaysSo();
    void longSpanTellsEveryFailedRead_data();
    void longSpanTellsEveryFailedRead();
    void lineBreaksWhereTheStationWasNotReading();
    void timeTicksOnRoundTimes();
    void fromAndToFollowAZoom();

    void loadsWithoutWaiting();
    void gapTellsWhyTheReadFailed();
};

namespace {

QValueAxis* ValueAxis(QChart* chart)
{
    // value(0) gives null when there is no vertical axis, and the cast passes that on.
    return qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
}

// The times of the drawn time axis's labels.
QList<qint64> TimeTickTimes(QChart* chart)
{
    QList<qint64> times;
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
        // The labelled axis is a QCategoryAxis beside the QDateTimeAxis that maps the series. A
        // category's end value is the place of its tick, here a time in milliseconds.
        if (auto* ticks = qobject_cast<QCategoryAxis*>(axis)) {
            for (const QString& label : ticks->categoriesLabels())
                times << qint64(ticks->endValue(label));
        }
    }
    return times;
}

bool RoundTick(double value, double tick)
{
    return std::fmod(value, tick) == 0
        && (tick == 1 || tick == 2 || tick == 5 || RoundTick(tick / 10, 1) || RoundTick(tick / 10, 2)
            || RoundTick(tick / 10, 5));
}

} // namespace

void TrendWindowTest::drawsLineGapsAlarmsAndLimits()
{
    // The failed reads at 3 and 4 minutes are what splits the line. The alarms lie on either side
    // of the limits 100 and 500: 820 above and 50 below.
    Fixture f;
    // Normal, alarm, normal, failed, failed, normal, alarm: two stretches of the line.
    const qint64 t = f.now - 30 * Minute;
    f.store.Record(Read(t, 250, Verdict::Normal));
    f.store.Record(Read(t + 1 * Minute, 820, Verdict::Alarm));
    f.store.Record(Read(t + 2 * Minute, 300, Verdict::Normal));
    f.store.Record(Read(t + 3 * Minute, std::nullopt, Verdict::Failed));
    f.store.Record(Read(t + 4 * Minute, std::nullopt, Verdict::Failed));
    f.store.Record(Read(t + 5 * Minute, 400, Verdict::Normal));
    f.store.Record(Read(t + 6 * Minute, 50, Verdict::Alarm));
    // An hour and a half ago: outside the last hour.
    f.store.Record(Read(f.now - 90 * Minute, 999, Verdict::Alarm));
    QVERIFY(f.store.Commit());
    auto window = f.Open();

    QCOMPARE(window->windowTitle(), QStringLiteral("Trend: Boiler temperature"));
    QCOMPARE(window->CurrentRange(), TrendWindow::Range::LastHour);
    QCOMPARE(window->RangeFrom(), f.now - Hour);
    QCOMPARE(window->RangeTo(), f.now);
    // Failed reads count as points too: three good, two failed and two good. The eighth read, 90
    // minutes old, is outside the hour.
    QCOMPARE(window->Points().size(), size_t(7));
    QChart* chart = window->Chart();

    const auto stretches = Stretches(chart);
    // Two failed reads next to each other make one gap, not two, and the line is not drawn across
    // it.
    QCOMPARE(stretches.size(), 2);
    QCOMPARE(stretches[0]->points(),
             (QList<QPointF>{{double(t), 250}, {double(t + Minute), 820}, {double(t + 2 * Minute), 300}}));
    QCOMPARE(stretches[1]->points(), (QList<QPointF>{{double(t + 5 * Minute), 400}, {double(t + 6 * Minute), 50}}));

    QScatterSeries* alarms = Alarms(chart);
    QVERIFY(alarms);
    QCOMPARE(alarms->color(), QColor(Qt::red));
    // The alarms are drawn at the same time and value as on the line, so the points lie on it.
    QCOMPARE(alarms->points(), (QList<QPointF>{{double(t + Minute), 820}, {double(t + 6 * Minute), 50}}));

    QLineSeries* lower = Named(chart, QStringLiteral("Lower limit 100"));
    QLineSeries* upper = Named(chart, QStringLiteral("Upper limit 500"));
    QVERIFY(lower && upper);
    // A limit is a line of two points from one end of the range to the other, however few reads
    // there are.
    QCOMPARE(lower->points(), (QList<QPointF>{{double(f.now - Hour), 100}, {double(f.now), 100}}));
    QCOMPARE(upper->points(), (QList<QPointF>{{double(f.now - Hour), 500}, {double(f.now), 500}}));

    auto* values = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    QVERIFY(values);
    // The axis must hold the lowest and the highest read with some room, not just the limits.
    QVERIFY(values->min() < 50 && values->max() > 820);
    auto* times = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
    // The first horizontal axis is the one the series are mapped by; its ends are the range
    // exactly, not the first and last read, and its times are local.
    QVERIFY(times);
    QCOMPARE(times->min().toMSecsSinceEpoch(), f.now - Hour);
    QCOMPARE(times->max().toMSecsSinceEpoch(), f.now);
    QCOMPARE(times->max().timeSpec(), Qt::LocalTime);

    // One legend entry for the line, however many stretches it has.
    int valueEntries = 0;
    for (QLegendMarker* marker : chart->legend()->markers()) {
        if (marker->isVisible() && marker->label() == QLatin1String("Value"))
            ++valueEntries;
        // A series without a name may be in the chart, but its legend entry has to be hidden.
        QVERIFY(marker->label() != QString() || !marker->isVisible());
    }
    QCOMPARE(valueEntries, 1);
}

void TrendWindowTest::noLimitsWithoutACustomAnalogRule()
{
    Fixture f;
    f.store.Record(Read(f.now - Minute, 65535, Verdict::Normal));
    // The alarm comes from the recorded verdict and not from a comparison with limits: this read
    // is one although the node has none.
    f.store.Record(Read(f.now - 2 * Minute, 0, Verdict::Alarm));
    QVERIFY(f.store.Commit());
    auto window = f.Open(BoilerNode(false));
    // One line series, the value's, as the two limits are absent.
    QCOMPARE(LineSeries(window->Chart()).size(), 1);
    QCOMPARE(Alarms(window->Chart())->count(), 1);
}

void TrendWindowTest::ranges_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<qint64>("fromBeforeNow");
    QTest::addColumn<int>("points"); // of reads 10 minutes, 10 hours and 3 days old
    // The reads are 10 minutes, 10 hours and 3 days old. At 15:30 the second was taken at 05:30,
    // so today holds two of them, the last hour one and the last 7 days all three.
    QTest::newRow("last hour") << int(TrendWindow::Range::LastHour) << Hour << 1;
    QTest::newRow("today") << int(TrendWindow::Range::Today) << (15 * Hour + 30 * Minute) << 2;
    QTest::newRow("last 7 days") << int(TrendWindow::Range::Last7Days) << 7 * Day << 3;
}

void TrendWindowTest::ranges()
{
    QFETCH(int, range);
    QFETCH(qint64, fromBeforeNow);
    QFETCH(int, points);
    Fixture f;
    for (qint64 age : {10 * Minute, 10 * Hour, 3 * Day})
        f.store.Record(Read(f.now - age, 200, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    // Chosen as the operator does, from the list.
    window->findChild<QComboBox*>(QStringLiteral("RangeBox"))->setCurrentIndex(range);
    // The index set in the box is also the number of the Range, so the box's entries must keep the
    // order of the enum for this to hold.
    QVERIFY(Drawn(*window));
    QCOMPARE(int(window->CurrentRange()), range);
    QCOMPARE(window->RangeFrom(), f.now - fromBeforeNow);
    QCOMPARE(window->RangeTo(), f.now);
    QCOMPARE(int(window->Points().size()), points);
    // The Show button is for a custom span; it is disabled while one of the fixed ranges is
    // chosen.
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("ShowButton"))->isEnabled());

    // A custom span, two days long, ending a day ago.
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(f.now - Day);
    window->SetCustomRange(to.addDays(-2), to);
    QVERIFY(Drawn(*window));
    QCOMPARE(window->CurrentRange(), TrendWindow::Range::Custom);
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("ShowButton"))->isEnabled());
    // The custom span runs from three days ago to one day ago. The oldest read lies exactly on its
    // start and is counted below: the start belongs to the range.
    QCOMPARE(window->RangeFrom(), f.now - 3 * Day);
    QCOMPARE(window->RangeTo(), f.now - Day);
    QCOMPARE(int(window->Points().size()), 1);
}

void TrendWindowTest::largeRangeIsReduced()
{
    Fixture f;
    // A week at one read every 10 s, every 100th an alarm.
    constexpr int Reads = 7 * 24 * 360;
    for (int i = 0; i < Reads; ++i) {
        const bool alarm = i % 100 == 0;
        f.store.Record(Read(f.now - 7 * Day + i * 10 * Second, quint16(alarm ? 600 : 200 + i % 50),
                            alarm ? Verdict::Alarm : Verdict::Normal));
    }
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    window->SetRange(TrendWindow::Range::Last7Days);
    QVERIFY(Drawn(*window));
    // The store still gives every read when asked for its points directly; the reduction is in
    // what the window asks for.
    QCOMPARE(int(f.store.Points(Boiler, f.now - 7 * Day, f.now).size()), Reads);
    const int width = int(window->Chart()->plotArea().width());
    QVERIFY(width > 100);
    // The window holds what its columns show, not every read.
    QVERIFY2(window->Points().size() <= size_t(5 * width + 2), qPrintable(QString::number(window->Points().size())));
    QVERIFY2(window->Shown().size() <= size_t(5 * width + 2), qPrintable(QString::number(window->Shown().size())));
    qsizetype drawn = 0;
    for (const auto& stretch : Stretches(window->Chart()))
        drawn += stretch->count();
    // The number of points drawn is the number shown: the breaks of the line are left out by
    // Stretches, and no point is lost on the way to the item.
    QCOMPARE(drawn, qsizetype(window->Shown().size()));
    // The extremes are all there.
    const QList<QPointF> line = Stretches(window->Chart()).at(0)->points();
    // Reduction may drop points but not a column's lowest and highest: the 200 and the 600 have to
    // survive it.
    const auto [low, high] = std::minmax_element(line.begin(), line.end(),
                                                 [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    QCOMPARE(low->y(), 200.0);
    QCOMPARE(high->y(), 600.0);
    QVERIFY(Alarms(window->Chart())->count() >= 1);
}

void TrendWindowTest::liveUpdate()
{
    Fixture f;
    f.store.Record(Read(f.now - 10 * Minute, 250, Verdict::Normal));
    // After Commit and Sync the checks below read the window at once, without Drawn, so a live
    // read has to be in the window by the time Sync has returned.
    QVERIFY(f.store.Commit() && f.store.Sync());
    auto window = f.Open();
    QCOMPARE(window->Points().size(), size_t(1));

    // The run goes on: a read of this node and one of another come in, a minute later.
    f.now += Minute;
    f.store.Record(Read(f.now, 820, Verdict::Alarm));
    // Another section and register of the same slave: the window must leave it out, so two points
    // are expected below, not three.
    f.store.Record(Read(f.now, 17, Verdict::Normal, {QStringLiteral("node_info6"), 1, 3}));
    QVERIFY(f.store.Commit() && f.store.Sync());
    QCOMPARE(window->Points().size(), size_t(2));
    QCOMPARE(window->Points().back(), (TrendPoint{f.now, 820, TrendKind::Alarm}));
    // In the last hour both ends move along with the clock when a read comes in.
    QCOMPARE(window->RangeTo(), f.now);
    QCOMPARE(window->RangeFrom(), f.now - Hour);
    QCOMPARE(Stretches(window->Chart()).at(0)->count(), 2);
    QCOMPARE(Alarms(window->Chart())->count(), 1);
    auto* values = qobject_cast<QValueAxis*>(window->Chart()->axes(Qt::Vertical).value(0));
    // The axis was made for a single read of 250 and has to grow for the alarm of 820.
    QVERIFY(values->max() > 820);

    // A failed read opens a gap.
    f.now += Minute;
    f.store.Record(Read(f.now, std::nullopt, Verdict::Failed));
    QVERIFY(f.store.Commit() && f.store.Sync());
    f.now += Minute;
    f.store.Record(Read(f.now, 260, Verdict::Normal));
    QVERIFY(f.store.Commit() && f.store.Sync());
    // The points are 250 and 820, the failed read, then 260: a stretch on either side of the gap.
    QCOMPARE(Stretches(window->Chart()).size(), 2);

    // An hour later the first read has left the range.
    f.now += Hour - 2 * Minute;
    f.store.Record(Read(f.now, 270, Verdict::Normal));
    QVERIFY(f.store.Commit() && f.store.Sync());
    // The clock has moved by 1 + 1 + 1 + 58 = 61 minutes since the window opened, so the range now
    // starts at minute 1. The first read, from ten minutes before the opening, is out; the alarm
    // of minute 1 lies exactly on the start and is still in.
    QCOMPARE(window->RangeFrom(), f.now - Hour);
    QCOMPARE(window->Points().front().time, f.now - Hour);

    // A custom span in the past stays where it is.
    window->SetCustomRange(QDateTime::fromMSecsSinceEpoch(f.now - 3 * Hour),
                           QDateTime::fromMSecsSinceEpoch(f.now - 2 * Hour));
    QVERIFY(Drawn(*window));
    // Kept to compare with after the next read; how many points the span holds does not matter
    // here.
    const size_t shown = window->Points().size();
    f.now += Minute;
    f.store.Record(Read(f.now, 280, Verdict::Normal));
    QVERIFY(f.store.Commit() && f.store.Sync());
    QCOMPARE(window->Points().size(), shown);
    // The clock has moved a minute since the span was set, so the expected end is reckoned from
    // the earlier time.
    QCOMPARE(window->RangeTo(), f.now - Minute - 2 * Hour);
}

void TrendWindowTest::zoomByDraggingAndBackByRightClick()
{
    Fixture f;
    for (int i = 0; i < 60; ++i)
        f.store.Record(Read(f.now - Hour + i * Minute, quint16(100 + i), Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    QWidget* viewport = window->View()->viewport();
    const QRectF plot = window->Chart()->plotArea();
    // The rectangle goes from a quarter to half of the plot's width and stays 10 pixels inside it
    // above and below. Plot positions have to be mapped to the viewport, which is where the mouse
    // events go.
    const QPoint start = window->View()->mapFromScene(plot.topLeft() + QPointF(plot.width() / 4, 10));
    const QPoint end = window->View()->mapFromScene(plot.topLeft() + QPointF(plot.width() / 2, plot.height() - 10));

    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, end);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    QCOMPARE(window->ZoomDepth(), 1);
    const qint64 quarter = Hour / 4;
    // The ends are known to a pixel, not to a millisecond, hence the two minutes allowed. Expected
    // are 45 and 30 minutes before now.
    QVERIFY2(qAbs(window->ViewFrom() - (f.now - Hour + quarter)) < 2 * Minute,
             qPrintable(QString::number(window->ViewFrom())));
    QVERIFY(qAbs(window->ViewTo() - (f.now - Hour / 2)) < 2 * Minute);
    // A zoom changes the view and leaves the chosen range alone.
    QCOMPARE(window->RangeFrom(), f.now - Hour);

    // A click is no rectangle.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, start);
    // Press and release in one place must not add a zoom of no width.
    QCOMPARE(window->ZoomDepth(), 1);

    QTest::mouseClick(viewport, Qt::RightButton, {}, start);
    // A right click takes back one zoom, and with none left the view is the whole range.
    QCOMPARE(window->ZoomDepth(), 0);
    QCOMPARE(window->ViewFrom(), f.now - Hour);
    QCOMPARE(window->ViewTo(), f.now);
    // Another right click has nowhere to go back to.
    QTest::mouseClick(viewport, Qt::RightButton, {}, start);
    QCOMPARE(window->ViewFrom(), f.now - Hour);
}

void TrendWindowTest::zoomShowsTheDetail()
{
    Fixture f;
    // A day at one read a second: reduced when all of it is shown, every read when ten
    // minutes of it are.
    for (qint64 t = f.now - Day; t <= f.now; t += Second)
        f.store.Record(Read(t, quint16((t / Second) % 1000), Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    window->SetRange(TrendWindow::Range::Today);
    QVERIFY(Drawn(*window));
    window->SetRange(TrendWindow::Range::Last7Days);
    QVERIFY(Drawn(*window));
    // The whole week is reduced to less than a tenth of its 86,401 reads.
    QVERIFY(window->Shown().size() < f.store.Points(Boiler, f.now - 7 * Day, f.now).size() / 10);
    // Two minutes in the middle of the densely read day, short enough to be shown read by read.
    const qint64 from = f.now - 2 * Hour, to = from + 2 * Minute;
    window->ZoomTo(from, to, 0, 1000);
    // The zoom's own reads come from the history.
    QVERIFY(Drawn(*window));
    // Two minutes at one read a second, with both ends, are 121 reads. One more on either side
    // lets the line run to the edge of the plot; the one before is at index 0, so the read at the
    // start of the view is at index 1.
    QCOMPARE(window->Shown().size(), size_t(121 + 2));
    QCOMPARE(window->Shown()[1].time, from);
    // A second zoom inside the first, undone again below: going back leads to the zoom before it,
    // not to the whole range.
    window->ZoomTo(from, from + Minute, 0, 500);
    QCOMPARE(window->ZoomDepth(), 2);
    window->ZoomBack();
    QCOMPARE(window->ViewFrom(), from);
    QCOMPARE(window->ViewTo(), to);
    auto* values = qobject_cast<QValueAxis*>(window->Chart()->axes(Qt::Vertical).value(0));
    // The value span comes back with the time span: 1000 from the first zoom, not 500 from the
    // second.
    QCOMPARE(values->max(), 1000.0);
}

void TrendWindowTest::exportCsvOfTheShownRange()
{
    Fixture f;
    // Values 0 to 5 at 50, 40, 30, 20, 10 and 0 minutes ago; the 3 is the alarm.
    for (int i = 0; i < 6; ++i)
        f.store.Record(
            Read(f.now - 50 * Minute + i * 10 * Minute, quint16(i), i == 3 ? Verdict::Alarm : Verdict::Normal));
    HistoryRead failed = Read(f.now - 5 * Minute, std::nullopt, Verdict::Failed);
    failed.reason = QStringLiteral("exception 2 (illegal data address)");
    // Recorded after the read of f.now though five minutes older: the file below still has it in
    // its place by time, before the last read.
    f.store.Record(failed);
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    // The export takes what is in view: of the six good reads, those 50 and 40 minutes ago are
    // left out, while the one exactly at the start of the zoom is in.
    window->ZoomTo(f.now - 30 * Minute, f.now, 0, 10);
    QStringList asked;
    const QString path = f.dir.filePath(QStringLiteral("boiler.csv"));
    // Stands in for the file dialog and notes what it was asked with. The suggested name is made
    // from the node's name.
    window->chooseSaveFile = [&](const QString& caption, const QString& suggested, const QString& filter) {
        asked << caption << QFileInfo(suggested).fileName() << filter;
        return path;
    };
    QStringList told;
    window->message = [&told](const QString& text) { told << text; };
    window->findChild<QPushButton*>(QStringLiteral("ExportButton"))->click();
    QCOMPARE(asked, (QStringList{"Export CSV", "Boiler temperature.csv", "CSV files (*.csv)"}));
    QVERIFY(told.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Three bytes come before the header, the length of a UTF-8 byte order mark, and are cut off
    // here. Records end in CR LF, the last one too, which is why the split gives an empty string
    // at the end.
    const QStringList records = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // Header, the reads 30, 20 and 10 minutes ago, the failed one, the one now, and the end.
    QCOMPARE(records.size(), 7);
    QCOMPARE(records[0], QStringLiteral("time,node,slave,register,value,verdict,reason,unit,raw"));
    QVERIFY(records[1].endsWith(QLatin1String(",Boiler temperature,1,1,2,normal,,,0002")));
    QVERIFY(records[2].endsWith(QLatin1String(",3,alarm,,,0003")));
    // A failed read has its reason, and both its value and its raw field are empty, so it cannot
    // be mistaken for a read of 0.
    QVERIFY(records[4].endsWith(
        QLatin1String(",Boiler temperature,1,1,,failed,exception 2 (illegal data address),,")));
    QVERIFY(records[5].endsWith(QLatin1String(",5,normal,,,0005")));
    QCOMPARE(records[6], QString());

    // Cancelled: nothing written, nothing said.
    QFile::remove(path);
    window->chooseSaveFile = [](const QString&, const QString&, const QString&) { return QString(); };
    // An empty path is the answer of a cancelled dialog. The file was removed first, so one that
    // exists now would have been written by this click.
    window->findChild<QPushButton*>(QStringLiteral("ExportButton"))->click();
    QVERIFY(!QFile::exists(path));
    QVERIFY(told.isEmpty());

    // A folder that is not there is told of.
    QVERIFY(!window->ExportCsv(f.dir.filePath(QStringLiteral("missing/boiler.csv"))));
    // ExportCsv answers false and tells the operator once.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QLatin1String("Cannot write ")), qPrintable(told[0]));
}

void TrendWindowTest::saveImage()
{
    Fixture f;
    f.store.Record(Read(f.now - 10 * Minute, 250, Verdict::Normal));
    f.store.Record(Read(f.now - 5 * Minute, 820, Verdict::Alarm));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    const QString path = f.dir.filePath(QStringLiteral("boiler.png"));
    // The path is given for the expected caption and filter alone. Any other question gets the
    // answer of a cancelled dialog, and loading the image then fails.
    window->chooseSaveFile = [&](const QString& caption, const QString&, const QString& filter) {
        return caption == QLatin1String("Save image") && filter == QLatin1String("PNG images (*.png)") ? path
                                                                                                       : QString();
    };
    window->findChild<QPushButton*>(QStringLiteral("ImageButton"))->click();
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    // The picture is the whole view in device pixels, so on a screen with a ratio of 2 it has
    // twice the view's width and height.
    QCOMPARE(image.size(), window->View()->size() * window->View()->devicePixelRatio());
    // Somewhere in it is the red of an alarm point.
    bool red = false;
    // Smoothed edges mix the red with what lies behind, so one pixel of pure red is enough, and
    // the search ends there.
    for (int y = 0; y < image.height() && !red; ++y) {
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(Qt::red);
    }
    QVERIFY(red);
}

void TrendWindowTest::alarmPointsAboveTheLine()
{
    // A line through three alarm reads: where it passes a point, the point's red shows.
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.store.Record(Read(f.now - (50 - 10 * i) * Minute, 300, i % 2 ? Verdict::Alarm : Verdict::Normal));
    // With i from 0 to 4 the alarms are i = 1 and i = 3, at 40 and 20 minutes ago. The value is
    // the same in all five reads, so the line runs level through the middle of both points.
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    QScatterSeries* alarms = Alarms(window->Chart());
    QVERIFY(alarms);
    QCOMPARE(alarms->count(), 2);
    // Grabbing the view paints it as on the screen, the line item and the alarm series in their
    // real stacking order.
    const QImage image = window->View()->grab().toImage();
    const double ratio = image.devicePixelRatio();
    for (const QPointF& alarm : alarms->points()) {
        // From value to chart, to scene, to view, and then by the pixel ratio to the image:
        // leaving out a step would sample a pixel beside the point.
        const QPointF inChart = window->Chart()->mapToPosition(alarm, alarms);
        const QPoint inView = window->View()->mapFromScene(window->Chart()->mapToScene(inChart));
        const QColor centre = image.pixelColor(QPoint(qRound(inView.x() * ratio), qRound(inView.y() * ratio)));
        QCOMPARE(centre, QColor(Qt::red));
    }
}

void TrendWindowTest::historyUnavailable()
{
    QTemporaryDir dir;
    // An empty file takes the name of the folder the store wants to make, so Open cannot succeed.
    // The temporary QFile closes it again at the end of the statement.
    QFile(dir.filePath(QStringLiteral("history"))).open(QIODevice::WriteOnly);
    HistoryStore store;
    QVERIFY(!store.Open(dir.path()));
    const qint64 now = QDateTime(QDate(2024, 5, 14), QTime(15, 30)).toMSecsSinceEpoch();
    // The window is given the store although it did not open: it must cope with that rather than
    // rely on its caller to check.
    TrendWindow window(BoilerNode(), &store, [now] { return QDateTime::fromMSecsSinceEpoch(now); });
    QStringList told;
    window.message = [&told](const QString& text) { told << text; };
    window.show();
    // Loading has to end without a history as well, or the window would say for ever that it is
    // loading.
    QVERIFY(Drawn(window));
    QVERIFY(window.Chart()->title().endsWith(QLatin1String(": history unavailable")));
    QVERIFY(window.Points().empty());
    // The limits are still drawn.
    QVERIFY(Named(window.Chart(), QStringLiteral("Upper limit 500")));
    // The export fails before any file is written, and the message has the store's own reason.
    QVERIFY(!window.ExportCsv(dir.filePath(QStringLiteral("x.csv"))));
    QCOMPARE(told.size(), 1);
    QVERIFY(told[0].startsWith(QLatin1String("History unavailable: cannot make the folder")));
}

void TrendWindowTest::valueAxisStaysInTheRegistersRange_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<bool>("limits");
    QTest::newRow("low values") << QList<int>{0, 3, 7} << false;
    // The cases at the ends of a 16-bit register, 0 and 65535, are those where room added around
    // the values would leave the range of the register.
    QTest::newRow("top of the register") << QList<int>{65535, 65535, 65000} << false;
    QTest::newRow("whole register") << QList<int>{0, 65535} << false;
    QTest::newRow("with limits") << QList<int>{250, 820, 50} << true;
}

void TrendWindowTest::valueAxisStaysInTheRegistersRange()
{
    QFETCH(QList<int>, values);
    QFETCH(bool, limits);
    Fixture f;
    for (qsizetype i = 0; i < values.size(); ++i)
        f.store.Record(Read(f.now - (10 - i) * Minute, quint16(values[i]), Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open(BoilerNode(limits));
    // The pointer is taken once and used after both zooms below, so the window has to go on using
    // the same axis object.
    QValueAxis* axis = ValueAxis(window->Chart());
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // The room around the values is cut off at 0 and 65535, since a register can hold nothing
    // beyond them.
    QVERIFY(axis->min() >= 0 && axis->max() <= 65535);
    QVERIFY(axis->min() <= *low && axis->max() >= *high);
    // Headroom wherever the register leaves room for it.
    if (*low > 0)
        QVERIFY(axis->min() < *low);
    // A value at the very top of the register gets no room above it, so the check is for lower
    // ones.
    if (*high < 65535)
        QVERIFY(axis->max() > *high);
    // Dynamic ticks are counted from the anchor in steps of the interval. With the anchor at 0
    // they fall on multiples of the interval, wherever the axis begins.
    QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
    QCOMPARE(axis->tickAnchor(), 0.0);
    QVERIFY2(RoundTick(axis->tickInterval(), 1), qPrintable(QString::number(axis->tickInterval())));

    // A rectangle dragged past the register's ends, and an odd one: round ticks still.
    window->ZoomTo(f.now - 5 * Minute, f.now, -1000, 70000);
    // The rectangle from -1000 to 70000 is cut to what a register can hold.
    QCOMPARE(axis->min(), 0.0);
    QCOMPARE(axis->max(), 65535.0);
    window->ZoomTo(f.now - 4 * Minute, f.now, 123.4, 456.7);
    // The axis starts exactly where the rectangle did, at 123.4, and the ticks do not follow it:
    // from anchor 0 in steps of 100 they fall on 200, 300 and 400.
    QCOMPARE(axis->min(), 123.4);
    QCOMPARE(axis->tickAnchor(), 0.0);
    QCOMPARE(axis->tickInterval(), 100.0);
}

void TrendWindowTest::limitsInTwoColours()
{
    Fixture f;
    // No reads at all: the limits are drawn nevertheless, and Stretches gives one empty stretch
    // whose pen is the value line's.
    auto window = f.Open();
    QLineSeries* lower = Named(window->Chart(), QStringLiteral("Lower limit 100"));
    QLineSeries* upper = Named(window->Chart(), QStringLiteral("Upper limit 500"));
    QVERIFY(lower && upper);
    QVERIFY(lower->pen().color() != upper->pen().color());
    for (QLineSeries* limit : {lower, upper}) {
        // Red is the colour of the alarm points, so a limit must not have it, nor the colour of
        // the value line.
        QVERIFY(limit->pen().color() != QColor(Qt::red));
        QVERIFY(limit->pen().color() != Stretches(window->Chart()).value(0)->pen().color());
    }
    // The legend tells them apart by name and colour.
    QStringList names;
    for (QLegendMarker* marker : window->Chart()->legend()->markers()) {
        if (marker->isVisible())
            names << marker->label();
    }
    QVERIFY(names.contains("Lower limit 100") && names.contains("Upper limit 500"));
}

void TrendWindowTest::emptyRangeSaysSo_data()
{
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("text");
    QTest::newRow("no reads") << 0 << 0 << "No reads in this range";
    // Two numbers of reads to record, and the text expected for them; an empty text means that the
    // label is hidden.
    QTest::newRow("only failed reads") << 0 << 3 << "No good reads in this range: 3 reads failed";
    QTest::newRow("good reads") << 2 << 1 << "";
}

void TrendWindowTest::emptyRangeSaysSo()
{
    QFETCH(int, good);
    QFETCH(int, failed);
    QFETCH(QString, text);
    Fixture f;
    for (int i = 0; i < failed; ++i)
        f.store.Record(Read(f.now - (20 - i) * Minute, std::nullopt, Verdict::Failed));
    for (int i = 0; i < good; ++i)
        f.store.Record(Read(f.now - (10 - i) * Minute, 250, Verdict::Normal));
    // Reads of yesterday are not in the last hour.
    f.store.Record(Read(f.now - Day, 300, Verdict::Normal));
    // The read of a day ago is in the store but must not count: in the case "no reads" it is the
    // only one there is.
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    auto* label = window->findChild<QLabel*>(QStringLiteral("EmptyRangeText"));
    QVERIFY(label);
    // One good read is enough to hide the label, even with failed ones beside it. isVisible also
    // needs the window itself to be shown, which Open sees to.
    QCOMPARE(label->isVisible(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(label->text(), text);
    // A zoom into a stretch without reads says so too; back out, it is as before.
    window->ZoomTo(f.now - 50 * Minute, f.now - 40 * Minute, 0, 1000);
    // The text goes by the view and not by the range: the failed reads of the second case lie
    // outside the ten minutes zoomed to, so it is "No reads" there too.
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("No reads in this range"));
    window->ZoomBack();
    // Going back shows the range's own text again, or hides the label if there is a good read.
    QCOMPARE(label->isVisible(), !text.isEmpty());
}

void TrendWindowTest::longSpanTellsEveryFailedRead_data()
{
    // A burst of failed reads a second apart in the last 7 days: a few of the plot's
    // columns hold them all, and the history keeps a few points of each.
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("text");
    // The text has to give the number of reads and not of points kept. On a plot 800 pixels wide a
    // column of 7 days is 756 seconds, so 3000 reads a second apart fall into about five columns.
    QTest::newRow("3000 failed") << 3000 << false << "No good reads in this range: 3000 reads failed";
    QTest::newRow("1201 failed") << 1201 << false << "No good reads in this range: 1201 reads failed";
    QTest::newRow("a good read among them") << 3000 << true << "";
}

void TrendWindowTest::longSpanTellsEveryFailedRead()
{
    QFETCH(int, failed);
    QFETCH(bool, good);
    QFETCH(QString, text);
    Fixture f;
    const qint64 start = f.now - 3 * Day;
    for (int i = 0; i < failed; ++i) {
        HistoryRead read = Read(start + i * Second, std::nullopt, Verdict::Failed);
        read.reason = QStringLiteral("no answer");
        f.store.Record(read);
    }
    // One good read right after the burst, which must not be lost among the failed ones of its
    // column.
    if (good)
        f.store.Record(Read(start + failed * Second, 250, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    window->SetRange(TrendWindow::Range::Last7Days);
    QVERIFY(Drawn(*window));
    // The history kept fewer points than there were reads.
    QVERIFY(window->Points().size() < size_t(failed));
    auto* label = window->findChild<QLabel*>(QStringLiteral("EmptyRangeText"));
    QVERIFY(label);
    QCOMPARE(label->isVisible(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(label->text(), text);
    // A failed read of the run adds one.
    if (!good) {
        // A live read on top of a reduced range: the count has to go on from the number of reads,
        // not from the points kept. The clock is not moved, so the read lies on the end of the
        // range and belongs to it.
        HistoryRead read = Read(f.now, std::nullopt, Verdict::Failed);
        read.reason = QStringLiteral("no answer");
        f.store.Record(read);
        QVERIFY(f.store.Commit());
        // There is no Sync here, so the text is waited for.
        QTRY_COMPARE(label->text(), QStringLiteral("No good reads in this range: %1 reads failed").arg(failed + 1));
    }
}

void TrendWindowTest::lineBreaksWhereTheStationWasNotReading()
{
    Fixture f;
    // Ten minutes of reads every 10 s, a stop of 20 minutes, ten minutes again.
    const qint64 start = f.now - 45 * Minute;
    for (qint64 t = start; t < start + 10 * Minute; t += 10 * Second)
        f.store.Record(Read(t, 250, Verdict::Normal));
    const qint64 again = start + 30 * Minute;
    for (qint64 t = again; t < again + 10 * Minute; t += 10 * Second)
        f.store.Record(Read(t, 260, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    const auto stretches = Stretches(window->Chart());
    // No read failed here. The break comes from the time between the reads alone: 20 minutes where
    // 10 seconds are usual.
    QCOMPARE(stretches.size(), 2);
    // The first run stops before its tenth minute is full, so its last read is at 9 minutes and 50
    // seconds. The stretches end at real reads; nothing is added at the edges of the stop.
    QCOMPARE(stretches[0]->points().constLast().x(), double(start + 10 * Minute - 10 * Second));
    QCOMPARE(stretches[1]->points().constFirst().x(), double(again));
    // Reduced to fewer columns than reads, the break stays.
    window->SetRange(TrendWindow::Range::Last7Days);
    QVERIFY(Drawn(*window));
    // On a plot 800 pixels wide a column of the week is 12.6 minutes, so the stop is less than two
    // columns wide and has to be kept all the same.
    QCOMPARE(Stretches(window->Chart()).size(), 2);
}

void TrendWindowTest::timeTicksOnRoundTimes()
{
    Fixture f;
    f.now += 17 * Second; // the range ends on no round time
    f.store.Record(Read(f.now - 10 * Minute, 250, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    // A failed check inside a lambda returns from the lambda alone: the test counts as failed, but
    // the steps after it still run.
    auto check = [&](qint64 round) {
        const QList<qint64> times = TimeTickTimes(window->Chart());
        QVERIFY(times.size() >= 3);
        for (qint64 t : times) {
            QVERIFY(t >= window->ViewFrom() && t <= window->ViewTo());
            // Counted from local midnight, so round means round on the operator's clock. With a
            // whole day as the step the remainder is the time of day itself, and the tick must be
            // at midnight.
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(t).time().msecsSinceStartOfDay() % round, 0);
        }
    };
    // The hour runs from 14:30:17 to 15:30:17, and its ticks are on multiples of ten minutes.
    check(10 * Minute);
    window->ZoomTo(f.now - 7 * Minute - 3 * Second, f.now - 5 * Minute + 11 * Second, 0, 1000);
    // The view is now 15:23:14 to 15:25:28. Ticks on half minutes fall on 15:23:30, 15:24:00,
    // 15:24:30 and 15:25:00, none of them on an end of the view.
    check(30 * Second);
    window->SetRange(TrendWindow::Range::Last7Days);
    QVERIFY(Drawn(*window));
    check(Day);
    // The date axis that maps the series is not drawn: the round one is.
    auto* times = qobject_cast<QDateTimeAxis*>(window->Chart()->axes(Qt::Horizontal).value(0));
    // It has to stay in the chart though hidden, because the points are placed by it.
    QVERIFY(times && !times->isVisible());
}

void TrendWindowTest::fromAndToFollowAZoom()
{
    Fixture f;
    f.store.Record(Read(f.now - 10 * Minute, 250, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    auto* from = window->findChild<QDateTimeEdit*>(QStringLiteral("FromEdit"));
    auto* to = window->findChild<QDateTimeEdit*>(QStringLiteral("ToEdit"));
    // Reads both fields anew at each call, so one lambda serves before and after every step.
    auto shown = [&] { return std::pair(from->dateTime().toMSecsSinceEpoch(), to->dateTime().toMSecsSinceEpoch()); };
    QCOMPARE(shown(), std::pair(f.now - Hour, f.now));
    window->ZoomTo(f.now - 30 * Minute, f.now - 20 * Minute, 0, 1000);
    QCOMPARE(shown(), std::pair(f.now - 30 * Minute, f.now - 20 * Minute));
    // The run goes on: the zoomed span stays shown.
    f.now += Minute;
    f.store.Record(Read(f.now, 260, Verdict::Normal));
    QVERIFY(f.store.Commit() && f.store.Sync());
    // The clock is a minute further on, and the expected span is reckoned from the time of the
    // zoom: the fields must not slide along with the live range.
    QCOMPARE(shown(), std::pair(f.now - Minute - 30 * Minute, f.now - Minute - 20 * Minute));
    window->ZoomBack();
    // Under the zoom the range did move on: going back shows the hour that ends at the new time,
    // not the one from before the zoom.
    QCOMPARE(shown(), std::pair(f.now - Hour, f.now));
    // A custom span: zoomed and back.
    window->SetCustomRange(QDateTime::fromMSecsSinceEpoch(f.now - 3 * Hour),
                           QDateTime::fromMSecsSinceEpoch(f.now - 2 * Hour));
    QVERIFY(Drawn(*window));
    // Two and a half hours ago, inside the custom span of three to two hours ago.
    window->ZoomTo(f.now - 150 * Minute, f.now - 140 * Minute, 0, 1000);
    QCOMPARE(shown(), std::pair(f.now - 150 * Minute, f.now - 140 * Minute));
    window->ZoomBack();
    // Going back from a zoom in a custom span leads to that span and not to one of the fixed
    // ranges.
    QCOMPARE(shown(), std::pair(f.now - 3 * Hour, f.now - 2 * Hour));
}

// Choosing a range asks the store and returns: the window shows that it is loading, and
// of two ranges chosen one after the other only the last is drawn.
void TrendWindowTest::loadsWithoutWaiting()
{
    Fixture f;
    for (qint64 age : {10 * Minute, 10 * Hour, 3 * Day})
        f.store.Record(Read(f.now - age, 200, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open();
    auto* loading = window->findChild<QLabel*>(QStringLiteral("LoadingLabel"));
    QVERIFY(loading);
    QVERIFY(!loading->isVisible());
    // Watched from here on, after Open has waited for the first range, so that loading is not
    // among the signals counted.
    QSignalSpy loaded(window.get(), &TrendWindow::Loaded);

    window->SetRange(TrendWindow::Range::Last7Days);
    // True right after SetRange, as the answer can come in no earlier than when the event loop
    // runs again.
    QVERIFY(window->IsLoading());
    QVERIFY(loading->isVisible());
    // Until the answer is there the window keeps the points of the last hour, one of the three
    // reads, and does not go blank.
    QCOMPARE(window->Points().size(), size_t(1));
    // Chosen before the event loop has run, so the week's answer is still outstanding and must be
    // recognised as out of date when it comes.
    window->SetRange(TrendWindow::Range::Today);
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(!window->IsLoading());
    QVERIFY(!loading->isVisible());
    QCOMPARE(window->CurrentRange(), TrendWindow::Range::Today);
    // Today holds the reads of 10 minutes and 10 hours ago; three points would mean that the week
    // had been drawn.
    QCOMPARE(window->Points().size(), size_t(2));
    // The week's answer came first and was left aside.
    QVERIFY(f.store.Sync());
    QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(window->Points().size(), size_t(2));
}

void TrendWindowTest::gapTellsWhyTheReadFailed()
{
    Fixture f;
    // Good at t, failed at minutes 1 and 2 for different reasons, good at 3, failed without a
    // reason at 4, good at 5: one gap with two reasons and one with none.
    const qint64 t = f.now - 30 * Minute;
    auto failed = [](qint64 time, const char* reason) {
        HistoryRead read = Read(time, std::nullopt, Verdict::Failed);
        read.reason = QString::fromLatin1(reason);
        return read;
    };
    f.store.Record(Read(t, 250, Verdict::Normal));
    f.store.Record(failed(t + Minute, "no answer"));
    f.store.Record(failed(t + 2 * Minute, "CRC error"));
    f.store.Record(Read(t + 3 * Minute, 260, Verdict::Normal));
    f.store.Record(failed(t + 4 * Minute, ""));
    f.store.Record(Read(t + 5 * Minute, 270, Verdict::Normal));
    QVERIFY(f.store.Commit());
    auto window = f.Open(BoilerNode(false));
    auto when = [](qint64 time) {
        return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QString crc = QStringLiteral("Read failed at %1: CRC error").arg(when(t + 2 * Minute));
    struct Case {
        qint64 at;
        QString tip;
    };
    // A gap reaches from good read to good read: 10 seconds after t, and 50 before the first
    // failed read, the tip already names that read. At 2:50 it is still the CRC error, though the
    // next good read is 10 seconds away. Without a reason the text ends after the time. Before the
    // first read and after the last good one there is no tip.
    const Case cases[] = {
        {t + Minute + 10 * Second, QStringLiteral("Read failed at %1: no answer").arg(when(t + Minute))},
        {t + 10 * Second, QStringLiteral("Read failed at %1: no answer").arg(when(t + Minute))},
        {t + 2 * Minute + 50 * Second, crc},
        {t + 4 * Minute, QStringLiteral("Read failed at %1").arg(when(t + 4 * Minute))},
        {t - 10 * Minute, QString()},
        {t + 6 * Minute, QString()},
    };
    for (const Case& c : cases)
        QCOMPARE(window->GapTipAt(c.at), c.tip);

    // Where the operator rests the mouse over the gap.
    QScatterSeries* series = Alarms(window->Chart());
    // The alarm series is used for its axes alone; this node has no alarms. The value 255 lies
    // between the good reads 250 and 260 and so inside the plot.
    const QPointF inChart = window->Chart()->mapToPosition(QPointF(double(t + 2 * Minute + 20 * Second), 255), series);
    const QPoint at = window->View()->mapFromScene(window->Chart()->mapToScene(inChart));
    QWidget* viewport = window->View()->viewport();
    // What Qt sends when the mouse rests: the place in the viewport's own coordinates and on the
    // screen. Sent straight to the viewport, it needs no real pointer and no delay.
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &help);
    QTRY_COMPARE(QToolTip::text(), crc);

    // A failed read of the run brings its reason along.
    f.now += Minute;
    f.store.Record(failed(f.now, "exception 2 (illegal data address)"));
    QVERIFY(f.store.Commit() && f.store.Sync());
    // No good read follows this one, so the gap is open at its right end, and the tip has to work
    // there as well.
    QCOMPARE(window->GapTipAt(f.now),
             QStringLiteral("Read failed at %1: exception 2 (illegal data address)").arg(when(f.now)));
}

// Makes the application object that the widgets need and runs the slots; the moc file below
// belongs to the test class defined in this source file.
QTEST_MAIN(TrendWindowTest)
#include "TrendWindow_test.moc"
