// The trend of several nodes on the offscreen platform over a real history file: the
// legend and its clicks, one value axis per unit, the cursor's values at a time and its
// steps, a large span reduced by the history, the CSV of every read, the saved view, a
// removed node and what empty lines say.
#include "history/HistoryStore.h"
#include "history/TrendViews.h"
#include "window/NodesTrendWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QChart>
#include <QFile>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <cmath>

namespace {

// Times are milliseconds since the epoch, as QDateTime counts them, so ten minutes are 600000.
constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Day = 24 * 60 * Minute;

// The key is section, slave and register; after the name come the unit, the decimals shown (1
// gives 21.5, 2 gives 1.50) and whether the value is an engineering one. Boiler and Return share a
// unit so that they can share an axis.
const TrendLineNode Boiler{{QStringLiteral("node_info1"), 1, 1}, QStringLiteral("Boiler"), QStringLiteral("°C"), 1, true};
const TrendLineNode Pressure{{QStringLiteral("node_info2"), 1, 2}, QStringLiteral("Pressure"), QStringLiteral("bar"), 2,
                             true};
const TrendLineNode Return{{QStringLiteral("node_info3"), 1, 3}, QStringLiteral("Return"), QStringLiteral("°C"), 1, true};
// The plain register: no unit, no scaling and -1 for the decimals, so 4711 is shown as it is.
const TrendLineNode Level{{QStringLiteral("node_info4"), 2, 7}, QStringLiteral("Level"), QString(), -1, false};

// Builds one history entry for a node. A missing value makes it a failed read, and the reason is
// kept only as text beside it.
HistoryRead Read(const TrendLineNode& node, qint64 time, std::optional<double> value, const QString& reason = {})
{
    HistoryRead read{time, node.key.section, node.name, node.key.slave, node.key.reg, value,
                     value ? Verdict::Normal : Verdict::Failed, reason};
    // The raw word holds tenths in two's complement: -20.5 becomes -205, which is FF33. The step
    // through qint16 is needed because converting a negative double straight to an unsigned type
    // is undefined. The value times ten must fit into 16 signed bits, so it has to stay within
    // about ±3276. Plain and failed reads get no raw word here.
    if (node.engineering && value)
        read.raw = {quint16(qint16(*value * 10))};
    return read;
}

// The members' order matters: the store is destroyed before the folder that holds its files. The
// clock captures this, so a Fixture must not be copied or moved while a window uses it.
struct Fixture {
    QTemporaryDir dir;
    HistoryStore store;
    // A fixed local time in the afternoon keeps ranges such as Today the same on every run.
    qint64 now = QDateTime(QDate(2024, 5, 14), QTime(15, 30)).toMSecsSinceEpoch();
    NodesTrendWindow::Clock clock = [this] { return QDateTime::fromMSecsSinceEpoch(now); };

    Fixture()
    {
        // A constructor can't end a test with QVERIFY, and without a history no test makes sense,
        // so the run stops.
        if (!store.Open(dir.path()))
            qFatal("history: %s", qPrintable(store.Error()));
    }
    // Shows a window for the nodes and returns once its first load is done. With saved set, views
    // are kept in a file in the fixture's folder, so a second window can find what the first one
    // left; otherwise nothing is remembered.
    std::unique_ptr<NodesTrendWindow> Open(std::vector<TrendLineNode> nodes, bool saved = false)
    {
        QStringList selection;
        for (const TrendLineNode& node : nodes)
            selection << node.key.section;
        // The window gets the address of the store, so it has to be destroyed before the fixture.
        // The list of four nodes is what the window can choose from, including nodes that are not
        // shown yet.
        auto window = std::make_unique<NodesTrendWindow>(
            nodes, &store, clock, [] { return std::vector<TrendLineNode>{Boiler, Pressure, Return, Level}; },
            saved ? std::optional(TrendViews(TrendViews::PathIn(dir.path()))) : std::nullopt, selection);
        window->show();
        // QVERIFY returns without a value and so doesn't fit a function that returns the window; a
        // warning is logged and the test's own checks decide.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("trend window not exposed");
        Settle(*window);
        return window;
    }
    // Loading runs on after the call that starts it. Whoever changes the range or zoom has to call
    // this before looking at points or texts, or may still see the old ones.
    static void Settle(NodesTrendWindow& window)
    {
        if (!QTest::qWaitFor([&] { return !window.IsLoading(); }))
            qWarning("trend not loaded");
        QApplication::processEvents();
    }
};

// Relies on the legend having one marker per line, in the order of the nodes. A line that has none
// gives a null pointer, as value() returns a default outside the list.
QLegendMarker* MarkerOf(NodesTrendWindow& window, int line)
{
    const QList<QLegendMarker*> markers = window.Chart()->legend()->markers();
    return markers.value(line);
}

} // namespace

// In every test the fixture is declared ahead of the windows, so they are destroyed first and
// don't outlive the store and the clock they use.
class NodesTrendWindowTest : public QObject {
    Q_OBJECT
private slots:
    void legendAndAxesPerUnit();
    void legendClickHidesAndShowsALine();
    void cursorReadsEveryLine_data();
    void cursorReadsEveryLine();
    void cursorStepsFromReadToRead();
    void largeSpanComesReduced();
    void exportHasEveryReadOfEveryNode();
    void savedViewComesBack();
    void removedNodeKeepsItsLine();
    void emptyFailedAndFlatLinesSaySo();
    void longSpanTellsEveryFailedRead();
    void screenshot();
};

void NodesTrendWindowTest::legendAndAxesPerUnit()
{
    Fixture f;
    // Ten reads a minute apart, the last one a minute ago, so they fit into the last hour that a
    // new window shows.
    for (int i = 0; i < 10; ++i) {
        f.store.Record(Read(Boiler, f.now - (10 - i) * Minute, -20.5 + i));
        f.store.Record(Read(Pressure, f.now - (10 - i) * Minute, 1.25 + i * 0.01));
        f.store.Record(Read(Return, f.now - (10 - i) * Minute, 15 + i));
    }
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure, Return});
    QCOMPARE(window->LegendText(0), QStringLiteral("Boiler (°C)"));
    QCOMPARE(window->LegendText(1), QStringLiteral("Pressure (bar)"));
    QCOMPARE(MarkerOf(*window, 2)->label(), QStringLiteral("Return (°C)"));
    const std::vector<QValueAxis*> axes = window->ValueAxes();
    // Three lines but two axes: the lines in °C share the left one, and bar gets the right one.
    QCOMPARE(axes.size(), size_t(2));
    QCOMPARE(axes[0]->titleText(), QStringLiteral("°C"));
    QCOMPARE(axes[1]->titleText(), QStringLiteral("bar"));
    QCOMPARE(axes[0]->alignment(), Qt::AlignLeft);
    QCOMPARE(axes[1]->alignment(), Qt::AlignRight);
    QCOMPARE(window->AxisOf(0), window->AxisOf(2));
    // Scaled to the data, not to the registers' 0..65535: below zero, and a fraction apart.
    QVERIFY(axes[0]->min() <= -20.5 && axes[0]->min() > -40);
    QVERIFY(axes[0]->max() >= 24 && axes[0]->max() < 40);
    QVERIFY(axes[1]->min() <= 1.25 && axes[1]->min() > 0.5);
    QVERIFY(axes[1]->max() >= 1.34 && axes[1]->max() < 2);
    // Each line its own colour and style.
    const QPen first = qobject_cast<QLineSeries*>(window->Chart()->series().at(0))->pen();
    const QPen third = qobject_cast<QLineSeries*>(window->Chart()->series().at(2))->pen();
    QVERIFY(first.color() != third.color());
    // The style differs as well as the colour, so lines can be told apart without colour.
    QVERIFY(first.style() != third.style());
}

void NodesTrendWindowTest::legendClickHidesAndShowsALine()
{
    Fixture f;
    f.store.Record(Read(Boiler, f.now - Minute, 20));
    f.store.Record(Read(Pressure, f.now - Minute, 1.5));
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure});
    QVERIFY(window->LineVisible(1));
    // The signal is sent directly, which spares the test from finding the marker's place on the
    // screen.
    emit MarkerOf(*window, 1)->clicked();
    QVERIFY(!window->LineVisible(1));
    QVERIFY(window->LineVisible(0));
    // The hidden line keeps its marker, in grey, because that marker is the way to bring it back.
    QCOMPARE(MarkerOf(*window, 1)->labelBrush().color(), QColor(Qt::gray));
    emit MarkerOf(*window, 1)->clicked();
    QVERIFY(window->LineVisible(1));
}

void NodesTrendWindowTest::cursorReadsEveryLine_data()
{
    QTest::addColumn<qint64>("at"); // seconds before now
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("on a read") << qint64(600)
                               << QStringList{"Boiler: 21.5 °C", "Pressure: 1.50 bar", "Level: no read"};
    // 598 seconds ago is two seconds after the read at 600. The cursor takes the last read at or
    // before its time and doesn't interpolate towards the next.
    QTest::newRow("between reads: the one before")
        << qint64(598) << QStringList{"Boiler: 21.5 °C", "Pressure: 1.50 bar", "Level: no read"};
    // A failed read is told as such and not covered by the good value before it. The reason
    // follows if there is one. Level has its first read 60 seconds ago, so it has nothing to show
    // yet.
    QTest::newRow("a failed read") << qint64(300) << QStringList{"Boiler: failed: no answer",
                                                                 "Pressure: failed", "Level: no read"};
    QTest::newRow("the plain register") << qint64(60) << QStringList{"Boiler: 22.0 °C", "Pressure: 1.52 bar",
                                                                     "Level: 4711"};
}

void NodesTrendWindowTest::cursorReadsEveryLine()
{
    QFETCH(qint64, at);
    QFETCH(QStringList, texts);
    Fixture f;
    f.store.Record(Read(Boiler, f.now - 600 * Second, 21.5));
    f.store.Record(Read(Pressure, f.now - 600 * Second, 1.5));
    f.store.Record(Read(Boiler, f.now - 300 * Second, std::nullopt, QStringLiteral("no answer")));
    f.store.Record(Read(Pressure, f.now - 300 * Second, std::nullopt));
    f.store.Record(Read(Boiler, f.now - 60 * Second, 22));
    f.store.Record(Read(Pressure, f.now - 60 * Second, 1.52));
    f.store.Record(Read(Level, f.now - 60 * Second, 4711));
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure, Level});
    window->SetCursor(f.now - at * Second);
    QCOMPARE(window->CursorTexts(), texts);
    // The box joins the texts with three spaces, in the order of the lines.
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("CursorBox"))->text().contains(texts.join(QStringLiteral("   "))));
}

void NodesTrendWindowTest::cursorStepsFromReadToRead()
{
    Fixture f;
    f.store.Record(Read(Boiler, f.now - 600 * Second, 21.5));
    f.store.Record(Read(Pressure, f.now - 450 * Second, 1.5));
    f.store.Record(Read(Boiler, f.now - 300 * Second, 22));
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure});
    // The cursor starts ahead of the first read, so the first step must land on that read.
    window->SetCursor(f.now - 700 * Second);
    // The steps go through the reads of both lines merged by time: boiler at 600, pressure at 450,
    // boiler at 300. The second 300 shows that the cursor stays on the last read.
    const qint64 steps[] = {600, 450, 300, 300};
    for (const qint64 expected : steps) {
        QTest::keyClick(window.get(), Qt::Key_Right);
        QCOMPARE(window->CursorTime(), std::optional<qint64>(f.now - expected * Second));
    }
    QTest::keyClick(window.get(), Qt::Key_Left);
    QCOMPARE(window->CursorTime(), std::optional<qint64>(f.now - 450 * Second));
}

void NodesTrendWindowTest::largeSpanComesReduced()
{
    Fixture f;
    // Two days of one-second reads for two nodes; the window holds a few points a column.
    const qint64 span = 2 * 24 * 3600;
    for (qint64 i = 0; i < span; ++i) {
        f.store.Record(Read(Level, f.now - (span - i) * Second, double(i % 1000)));
        f.store.Record(Read(Boiler, f.now - (span - i) * Second, (i % 500) / 10.0));
        // A commit every 20000 rounds, or 40000 reads, keeps the open batch small; the commit
        // after the loop takes the rest.
        if (i % 20000 == 0)
            f.store.Commit();
    }
    QVERIFY(f.store.Commit());
    auto window = f.Open({Level, Boiler});
    window->SetCustomRange(QDateTime::fromMSecsSinceEpoch(f.now - span * Second), QDateTime::fromMSecsSinceEpoch(f.now));
    Fixture::Settle(*window);
    const int columns = int(window->Chart()->plotArea().width());
    for (int line = 0; line < 2; ++line) {
        // The limit follows the width of the plot: 800 columns would allow 4002 points out of
        // 172800 reads. The lower bound below makes sure that the line isn't thinned to less than
        // a point per column.
        QVERIFY2(window->LinePoints(line).size() <= size_t(5 * columns + 2),
                 qPrintable(QString::number(window->LinePoints(line).size())));
        QVERIFY(window->LinePoints(line).size() > size_t(columns));
    }
    // A zoom asks again: ten minutes come read for read.
    window->ZoomTo(f.now - 20 * Minute, f.now - 10 * Minute - Second);
    Fixture::Settle(*window);
    QCOMPARE(window->LinePoints(0).size(), size_t(600 + 2));
}

void NodesTrendWindowTest::exportHasEveryReadOfEveryNode()
{
    Fixture f;
    for (int i = 0; i < 5; ++i) {
        f.store.Record(Read(Boiler, f.now - (5 - i) * Minute, -20.5 + i));
        f.store.Record(Read(Level, f.now - (5 - i) * Minute, 100 + i));
    }
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Level});
    const QString path = f.dir.filePath(QStringLiteral("two.csv"));
    QVERIFY(window->ExportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first three bytes are the UTF-8 byte order mark, which would otherwise stick to the
    // header's first column.
    const QStringList records = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // A header, ten reads and the empty text after the last line break make twelve parts.
    QCOMPARE(records.size(), 1 + 10 + 1);
    QCOMPARE(records[0], QStringLiteral("time,node,slave,register,value,verdict,reason,unit,raw"));
    // The time column is left out of the comparison. FF33 is the raw word of -20.5, that is -205
    // tenths.
    QVERIFY2(records[1].endsWith(QStringLiteral(",Boiler,1,1,-20.5,normal,,°C,FF33")), qPrintable(records[1]));
    // The nodes come one after another, not mixed by time: records 1 to 5 are Boiler, so Level
    // starts at 6. Its raw word is the plain value, 100 = 0064, and its unit is empty.
    QVERIFY(records[6].endsWith(QLatin1String(",Level,2,7,100,normal,,,0064")));
    QStringList told;
    window->message = [&told](const QString& text) { told << text; };
    // The folder doesn't exist and isn't created by the export, so the call must return false and
    // tell the user once.
    QVERIFY(!window->ExportCsv(f.dir.filePath(QStringLiteral("missing/two.csv"))));
    QCOMPARE(told.size(), 1);
}

void NodesTrendWindowTest::savedViewComesBack()
{
    Fixture f;
    {
        auto window = f.Open({Boiler, Pressure}, true);
        QVERIFY(window->AddNode(Level));
        window->SetRange(NodesTrendWindow::Range::Today);
        Fixture::Settle(*window);
    }
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("history/trend-views.ini"))));
    // The views have a file of their own and must not create or touch the station's configuration.
    QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("config.ini"))));
    // The same selection, picked in another order: the view as it was left.
    auto again = f.Open({Pressure, Boiler}, true);
    // The view is found by the selection the window was opened with, regardless of order. Level
    // was added later, so it is part of the view but not of what it is looked up by.
    QCOMPARE(again->Nodes().size(), size_t(3));
    QCOMPARE(again->Nodes()[2].name, QStringLiteral("Level"));
    QCOMPARE(again->CurrentRange(), NodesTrendWindow::Range::Today);
    // Another selection starts afresh.
    auto other = f.Open({Boiler, Return}, true);
    QCOMPARE(other->Nodes().size(), size_t(2));
    // LastHour is what a window starts with, so Today above can only come from the saved view.
    QCOMPARE(other->CurrentRange(), NodesTrendWindow::Range::LastHour);
}

void NodesTrendWindowTest::removedNodeKeepsItsLine()
{
    Fixture f;
    f.store.Record(Read(Boiler, f.now - Minute, 20));
    f.store.Record(Read(Pressure, f.now - Minute, 1.5));
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure});
    // The node is named by its key, not by its line number. Its reads stay in the plot, and just
    // the legend tells that it is gone.
    window->MarkRemoved(Pressure.key);
    QCOMPARE(window->LegendText(1), QStringLiteral("Pressure (bar) (removed)"));
    QCOMPARE(MarkerOf(*window, 1)->label(), QStringLiteral("Pressure (bar) (removed)"));
    QCOMPARE(window->LinePoints(1).size(), size_t(1));
    QVERIFY(!window->IsRemoved(0));
}

void NodesTrendWindowTest::emptyFailedAndFlatLinesSaySo()
{
    Fixture f;
    // Three cases in one range: Boiler has no reads, Pressure has only failed ones, and Level has
    // good ones that don't change.
    for (int i = 0; i < 4; ++i) {
        f.store.Record(Read(Pressure, f.now - (5 - i) * Minute, std::nullopt, QStringLiteral("no answer")));
        f.store.Record(Read(Level, f.now - (5 - i) * Minute, 7));
    }
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure, Level});
    const QString text = window->EmptyText();
    QVERIFY2(text.contains(QLatin1String("Boiler: No reads in this range")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Pressure: ")) && text.contains(QLatin1String("failed")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Level: every value 7")), qPrintable(text));
    // The axes stay readable: a band around the flat line, round ticks.
    const QValueAxis* axis = window->AxisOf(2);
    // With 7 as both minimum and maximum the axis would have no height, so the value must lie
    // strictly inside.
    QVERIFY(axis->min() < 7 && axis->max() > 7);
}

// A burst of failed reads a second apart over the last 7 days lies in two of the plot's
// columns: the line says how many failed, not how many points the history kept of them.
void NodesTrendWindowTest::longSpanTellsEveryFailedRead()
{
    Fixture f;
    // 2500 seconds are less than 42 minutes of a range of seven days, far closer together than the
    // plot can show.
    for (int i = 0; i < 2500; ++i)
        f.store.Record(Read(Pressure, f.now - 2 * Day + i * Second, std::nullopt, QStringLiteral("no answer")));
    f.store.Record(Read(Level, f.now - Day, 7));
    QVERIFY(f.store.Commit());
    auto window = f.Open({Pressure, Level});
    window->SetRange(NodesTrendWindow::Range::Last7Days);
    Fixture::Settle(*window);
    // Makes sure that the history did reduce the reads. Otherwise a count taken from the points
    // would also give 2500, and the next check would prove nothing.
    QVERIFY(window->LinePoints(0).size() < size_t(2500));
    const QString text = window->EmptyText();
    QVERIFY2(text.contains(QLatin1String("Pressure: No good reads in this range: 2500 reads failed")), qPrintable(text));
}

// Two nodes over an hour, one read a minute: the boiler's temperature warms and cools,
// the pressure follows it, and the boiler's device misses one answer; the cursor reads
// both. Leaves the picture in the build folder.
void NodesTrendWindowTest::screenshot()
{
    Fixture f;
    for (int minute = 0; minute <= 60; ++minute) {
        const qint64 time = f.now - (60 - minute) * Minute;
        const double warmth = std::sin(minute * 3.14159 / 60);
        // Half a sine wave lifts the temperature from 38 by 17 to about 55 in the middle of the
        // hour, with a ripple of 1.2 on top. Rounding to tenths matches the one decimal of the
        // node; the pressure below is rounded to hundredths for its two.
        const double boiler = std::round((38 + 17 * warmth + 1.2 * std::sin(minute * 1.7)) * 10) / 10;
        f.store.Record(minute == 20 ? Read(Boiler, time, std::nullopt, QStringLiteral("no answer"))
                                    : Read(Boiler, time, boiler));
        f.store.Record(Read(Pressure, time, std::round((1.2 + 0.35 * warmth + 0.03 * std::cos(minute)) * 100) / 100));
    }
    QVERIFY(f.store.Commit());
    auto window = f.Open({Boiler, Pressure});
    window->resize(960, 520);
    Fixture::Settle(*window);
    // Minutes 0 to 60 make 61 points. Both ends of the hour count, and so does the failed read at
    // minute 20.
    QCOMPARE(window->LinePoints(0).size(), size_t(61));
    // 25 minutes ago is minute 35, well past the failed read, so the picture shows a value for
    // both nodes.
    window->SetCursor(f.now - 25 * Minute);
    QCOMPARE(window->CursorTexts().size(), 2);
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/nodes-trend.png");
    // Saving a picture doesn't create folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(window->grab().save(path));
}

QTEST_MAIN(NodesTrendWindowTest)
#include "NodesTrendWindow_test.moc"
