// The trend's line item drawn on the offscreen platform: the plot's bands, drawn apart,
// put together into the line one painter would draw: no seam in a solid line, the dashes
// going on across the bands, a break where a point says so, a dot for a lone read; and
// a repaint that changes nothing shows the same.
#include "window/TrendLineItem.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <cmath>

namespace {

// A chart 0..100 by 0..10 without grid or labels, the item's one line on it.
struct Chart {
    QChart* chart = new QChart;
    QChartView view{chart};
    QLineSeries* series = new QLineSeries;
    TrendLineItem* item;

    explicit Chart(const QPen& pen, std::vector<QPointF> points)
    {
        chart->legend()->hide();
        chart->addSeries(series);
        for (Qt::Alignment side : {Qt::AlignBottom, Qt::AlignLeft}) {
            auto* axis = new QValueAxis;
            axis->setRange(0, side == Qt::AlignBottom ? 100 : 10);
            axis->setGridLineVisible(false);
            axis->setLabelsVisible(false);
            chart->addAxis(axis, side);
            series->attachAxis(axis);
        }
        item = new TrendLineItem(chart);
        item->SetLines({{std::move(points), pen, series, true}});
        view.resize(900, 400);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("chart not exposed");
    }
    // The plot's pixels along the line's row, dark or not.
    std::vector<bool> Row(const QImage& image, double value) const
    {
        const double ratio = image.devicePixelRatio();
        const QPointF left = view.mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(0, value), series)));
        const QPointF right = view.mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(100, value), series)));
        std::vector<bool> dark;
        for (int x = int(std::ceil(left.x() * ratio)) + 2; x < int(right.x() * ratio) - 2; ++x)
            dark.push_back(image.pixelColor(x, int(left.y() * ratio)).lightness() < 160);
        return dark;
    }
};

// The lengths of the runs of dark and of light pixels, in turn, the first run dark.
std::vector<int> Runs(const std::vector<bool>& row)
{
    std::vector<int> runs;
    bool dark = true;
    int length = 0;
    for (const bool pixel : row) {
        if (pixel != dark) {
            runs.push_back(length);
            dark = pixel;
            length = 0;
        }
        ++length;
    }
    runs.push_back(length);
    return runs;
}

} // namespace

class TrendLineItemTest : public QObject {
    Q_OBJECT
private slots:
    void bandsMakeOneLine_data();
    void bandsMakeOneLine();
    void breaksAndLoneReads();
};

void TrendLineItemTest::bandsMakeOneLine_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<double>("width");
    QTest::newRow("solid") << int(Qt::SolidLine) << 1.8;
    QTest::newRow("dashed") << int(Qt::DashLine) << 1.8;
    QTest::newRow("dash dot") << int(Qt::DashDotLine) << 2.0;
}

void TrendLineItemTest::bandsMakeOneLine()
{
    QFETCH(int, style);
    QFETCH(double, width);
    QPen pen(Qt::black);
    pen.setWidthF(width);
    pen.setStyle(Qt::PenStyle(style));
    // Many points, as a reduced trend has: the dashes run on from one to the next.
    std::vector<QPointF> points;
    for (int i = 0; i <= 1000; ++i)
        points.emplace_back(i / 10.0, 5.0);
    Chart chart(pen, points);
    const QImage image = chart.view.grab().toImage();
    const std::vector<int> runs = Runs(chart.Row(image, 5.0));
    QVERIFY(runs.size() >= 1);
    if (style == Qt::SolidLine) {
        // One dark run from edge to edge: no seam between the bands.
        QCOMPARE(runs.size(), size_t(1));
        QVERIFY(runs[0] > 500);
        return;
    }
    // Dashed: the pattern repeats evenly across the plot, bands or not (the runs cut by
    // the row's ends left out).
    QVERIFY2(runs.size() > 20, qPrintable(QString::number(runs.size())));
    const size_t period = style == Qt::DashLine ? 2 : 4;
    for (size_t i = period + 1; i + 1 < runs.size(); ++i)
        QVERIFY2(std::abs(runs[i] - runs[i - period]) <= 1,
                 qPrintable(QStringLiteral("run %1: %2 after %3").arg(i).arg(runs[i]).arg(runs[i - period])));

    // Drawn again for a repaint that changes nothing: the same picture.
    chart.view.viewport()->update();
    QCoreApplication::processEvents();
    QCOMPARE(chart.view.grab().toImage(), image);
}

void TrendLineItemTest::breaksAndLoneReads()
{
    QPen pen(Qt::black);
    pen.setWidthF(1.8);
    const double nan = std::nan("");
    // A line 0..40, a break, a lone read at 60, a break, a line 80..100.
    Chart chart(pen, {{0, 5}, {40, 5}, {50, nan}, {60, 5}, {70, nan}, {80, 5}, {100, 5}});
    const QImage image = chart.view.grab().toImage();
    const std::vector<bool> row = chart.Row(image, 5.0);
    auto at = [&row](double value) { return row[std::min(row.size() - 1, size_t(value / 100 * double(row.size())))]; };
    QVERIFY(at(20));
    QVERIFY(!at(50));
    QVERIFY(at(60)); // the dot
    QVERIFY(!at(65));
    QVERIFY(at(90));
    // The line changed: drawn anew.
    chart.item->Lines().front().points = {{0, 5}, {100, 5}};
    chart.item->Changed();
    QCoreApplication::processEvents();
    const std::vector<bool> whole = chart.Row(chart.view.grab().toImage(), 5.0);
    QVERIFY(std::all_of(whole.begin(), whole.end(), [](bool dark) { return dark; }));
}

QTEST_MAIN(TrendLineItemTest)
#include "TrendLineItem_test.moc"
