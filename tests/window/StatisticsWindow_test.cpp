// The statistics window on the offscreen platform: its rows and columns, the order it
// opens in, sorting by a header, live updates, Reset and Copy, and node lists of 0 and
// 200 nodes, and the line's row while reads are coalesced.
#include "window/StatisticsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// A fixed time, so that the text of the "Last failure" cell can be compared exactly.
const QDateTime When(QDate(2026, 12, 21), QTime(8, 30, 15));

// A successful request with its response time in microseconds. The window shows milliseconds with
// one decimal, so Good(12300) appears as 12.3.
RequestOutcome Good(qint64 us)
{
    return {LineFailure::None, 0, {}, us};
}

// Sections node_info1 to node_infoN with captions "Node 1" to "Node N". The tests count by section
// and find the rows by caption, so both must carry the same number.
std::vector<StatisticsNode> Nodes(int n)
{
    std::vector<StatisticsNode> nodes;
    for (int k = 1; k <= n; ++k)
        nodes.push_back({QStringLiteral("node_info%1").arg(k), QStringLiteral("Node %1").arg(k)});
    return nodes;
}

// Reads the model the table shows, so the cells come in the order on the screen, after any
// sorting. Sorting tests rely on this.
QStringList Column(const StatisticsWindow& window, int column)
{
    QStringList cells;
    const QAbstractItemModel* model = window.Table()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, column).data().toString();
    return cells;
}

} // namespace

// Every test fills its own LinkStatistics by hand and opens a window on it; no station or
// simulator is involved.
class StatisticsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensInNodeListOrder();
    void cellsOfARow();
    void sortsByHeader_data();
    void sortsByHeader();
    void followsCountsAndNodeList();
    void resetAndCopy();
    void noNodesAndManyNodes();
    void lineRowWhileCoalescing();
};

void StatisticsWindowTest::opensInNodeListOrder()
{
    LinkStatistics statistics;
    // Counts that a sort would reorder: the window still opens in the list's order.
    statistics.CountNode(QStringLiteral("node_info3"), {Good(1000), Good(1000)}, When);
    // The window gets the statistics, a function that returns the node list, and the response
    // time-out in ms that its label shows.
    StatisticsWindow window(
        statistics, [] { return Nodes(3); }, 500);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Statistics"));
    QCOMPARE(Column(window, StatisticsModel::Node), QStringList({"Node 1", "Node 2", "Node 3", "Manual access"}));
    QStringList header;
    for (int c = 0; c < StatisticsModel::Columns; ++c)
        header << window.Table()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(header,
             QStringList({"Node", "Requests", "Good", "No answer", "CRC error", "Exception", "Wrong reply", "Last ms",
                          "Min ms", "Mean ms", "Max ms", "Last failure"}));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("StatisticsTimeout"))->text().contains(QLatin1String("500 ms")));
}

// Two good reads and an exception between them. Last is 8.7, the later good read, and the mean is
// (12.3 + 8.7) / 2 = 10.5: the exception's time of 0 enters neither the minimum nor the mean. The
// last failure stays on show although a good read followed it.
void StatisticsWindowTest::cellsOfARow()
{
    LinkStatistics statistics;
    statistics.CountNode(QStringLiteral("node_info1"), {Good(12300), {LineFailure::Exception, 2, {}, 0}, Good(8700)},
                         When);
    StatisticsWindow window(
        statistics, [] { return Nodes(2); }, 1500);
    QStringList row1, row2;
    for (int c = 0; c < StatisticsModel::Columns; ++c) {
        row1 << window.Table()->model()->index(0, c).data().toString();
        row2 << window.Table()->model()->index(1, c).data().toString();
    }
    QCOMPARE(row1,
             QStringList({"Node 1", "3", "2", "0", "0", "1", "0", "8.7", "8.7", "10.5", "12.3",
                          "2026-12-21 08:30:15 exception 2 (illegal data address)"}));
    // No good read yet: the time cells are empty.
    QCOMPARE(row2, QStringList({"Node 2", "0", "0", "0", "0", "0", "0", "", "", "", "", ""}));
}

// The order is given by the rows' names, top to bottom. One click on a header sorts ascending, a
// second one on the same header descending.
void StatisticsWindowTest::sortsByHeader_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("order");
    // Requests: node 1 has 2, node 2 has 10, node 3 none, manual access 3. Numbers sort
    // as numbers (10 after 3), and the manual row sorts like any other.
    QTest::newRow("requests ascending") << int(StatisticsModel::Requests) << 1
                                        << QStringList({"Node 3", "Node 1", "Manual access", "Node 2"});
    QTest::newRow("requests descending") << int(StatisticsModel::Requests) << 2
                                         << QStringList({"Node 2", "Manual access", "Node 1", "Node 3"});
    // Rows without times sort before every time.
    QTest::newRow("max ms ascending") << int(StatisticsModel::MaxMs) << 1
                                      << QStringList({"Node 3", "Node 2", "Manual access", "Node 1"});
    QTest::newRow("name ascending") << int(StatisticsModel::Node) << 1
                                    << QStringList({"Manual access", "Node 1", "Node 2", "Node 3"});
}

void StatisticsWindowTest::sortsByHeader()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, order);
    LinkStatistics statistics;
    statistics.CountNode(QStringLiteral("node_info1"), {Good(90000), Good(90000)}, When);
    statistics.CountNode(QStringLiteral("node_info2"), std::vector<RequestOutcome>(10, Good(1000)), When);
    statistics.CountManual({Good(5000), Good(5000), Good(5000)}, true, When);
    StatisticsWindow window(
        statistics, [] { return Nodes(3); }, 500);
    window.show();
    const QHeaderView* header = window.Table()->horizontalHeader();
    for (int k = 0; k < clicks; ++k) {
        // The middle of the header section, in the viewport's coordinates. The click goes to the
        // viewport because that is the widget which receives a header's mouse events; the middle
        // keeps clear of the section edges, where a press would start a resize.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(Column(window, StatisticsModel::Node), order);
}

// Neither change is announced to the window by the test: it has to notice new counts and a longer
// node list by itself, hence the repeated checks.
void StatisticsWindowTest::followsCountsAndNodeList()
{
    LinkStatistics statistics;
    // Captured by reference, so raising it later changes what the window gets the next time it
    // asks for the nodes. It is declared before the window and therefore outlives it.
    int count = 2;
    StatisticsWindow window(
        statistics, [&count] { return Nodes(count); }, 500);
    window.show();
    statistics.CountNode(QStringLiteral("node_info2"), {Good(4000)}, When);
    QTRY_COMPARE(window.Table()->model()->index(1, StatisticsModel::Requests).data().toString(), QStringLiteral("1"));
    count = 3;
    QTRY_COMPARE(Column(window, StatisticsModel::Node), QStringList({"Node 1", "Node 2", "Node 3", "Manual access"}));
    // The new row must not disturb the counts of the nodes that were already there.
    QCOMPARE(window.Table()->model()->index(1, StatisticsModel::Requests).data().toString(), QStringLiteral("1"));
}

void StatisticsWindowTest::resetAndCopy()
{
    LinkStatistics statistics;
    statistics.CountNode(QStringLiteral("node_info1"), {Good(2000)}, When);
    StatisticsWindow window(
        statistics, [] { return Nodes(1); }, 500);
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("StatisticsCopy")), Qt::LeftButton);
    // Empty parts are skipped to lose the one after the final line break. No row is lost by it,
    // since even a row without values contains tabs.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0],
             QStringLiteral("Node\tRequests\tGood\tNo answer\tCRC error\tException\tWrong reply\t"
                            "Last ms\tMin ms\tMean ms\tMax ms\tLast failure"));
    // The trailing tab stands before the empty "Last failure" cell. Empty cells keep their tabs,
    // so every line has 12 columns when pasted into a spreadsheet.
    QCOMPARE(lines[1], QStringLiteral("Node 1\t1\t1\t0\t0\t0\t0\t2.0\t2.0\t2.0\t2.0\t"));
    QCOMPARE(lines[2], QStringLiteral("Manual access\t0\t0\t0\t0\t0\t0\t\t\t\t\t"));

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("StatisticsReset")), Qt::LeftButton);
    // Reset clears the shared statistics, not just the display. The cells are checked without
    // waiting, so the window must refresh within the click itself.
    QCOMPARE(statistics.Node(QStringLiteral("node_info1")).requests, 0u);
    QCOMPARE(window.Table()->model()->index(0, StatisticsModel::Requests).data().toString(), QStringLiteral("0"));
    QCOMPARE(window.Table()->model()->index(0, StatisticsModel::LastMs).data().toString(), QString());
}

void StatisticsWindowTest::noNodesAndManyNodes()
{
    LinkStatistics statistics;
    {
        StatisticsWindow window(
            statistics, [] { return Nodes(0); }, 500);
        window.show();
        QCOMPARE(Column(window, StatisticsModel::Node), QStringList({"Manual access"}));
        // Sorting by a time column must also work when no row has a time.
        window.SortBy(StatisticsModel::MeanMs);
        // Two line breaks: one ends the header, the other the manual row.
        QCOMPARE(window.TableText().count(QLatin1Char('\n')), 2);
    }
    // Node k gets k requests, so no two nodes tie and the sorted order is unambiguous: node 200
    // first, and manual access with none last.
    for (int k = 1; k <= 200; ++k)
        statistics.CountNode(QStringLiteral("node_info%1").arg(k), std::vector<RequestOutcome>(size_t(k), Good(k)),
                             When);
    StatisticsWindow window(
        statistics, [] { return Nodes(200); }, 500);
    window.show();
    window.SortBy(StatisticsModel::Requests);
    // The second call on the same column reverses the order to descending, as a second header
    // click does.
    window.SortBy(StatisticsModel::Requests);
    const QStringList names = Column(window, StatisticsModel::Node);
    QCOMPARE(names.size(), 201);
    QCOMPARE(names.first(), QStringLiteral("Node 200"));
    QCOMPARE(names.last(), QStringLiteral("Manual access"));
}

// With coalescing a request may serve several nodes, so the node rows no longer add up to the
// traffic; the extra row, last in the list, shows what was really sent.
void StatisticsWindowTest::lineRowWhileCoalescing()
{
    LinkStatistics statistics;
    StatisticsWindow window(
        statistics, [] { return Nodes(2); }, 500);
    window.show();
    // One request served both nodes: each row counts its visit, the line's row the request.
    statistics.CountSent({Good(12000)}, When);
    statistics.CountNode(QStringLiteral("node_info1"), {Good(12000)}, When);
    statistics.CountNode(QStringLiteral("node_info2"), {Good(12000)}, When);
    statistics.CountManual({Good(5000)}, true, When);
    statistics.ShowLine(true);
    QTRY_COMPARE(Column(window, StatisticsModel::Node),
                 QStringList({"Node 1", "Node 2", "Manual access", "Line (requests sent)"}));
    // The rows above add up to 3, but the line sent 2: the shared request and the manual one.
    // CountManual therefore feeds the line's row as well, while CountNode must not.
    QCOMPARE(Column(window, StatisticsModel::Requests), QStringList({"1", "1", "1", "2"}));
    // The line's maximum is the larger of the shared request's 12.0 and the manual 5.0.
    QCOMPARE(Column(window, StatisticsModel::MaxMs), QStringList({"12.0", "12.0", "5.0", "12.0"}));
    // Reset clears it too; without coalescing the row goes.
    window.ResetClick();
    QCOMPARE(statistics.Line().requests, 0u);
    statistics.ShowLine(false);
    QTRY_COMPARE(Column(window, StatisticsModel::Node), QStringList({"Node 1", "Node 2", "Manual access"}));
}

// Creates the QApplication that widgets and the clipboard need before any test runs.
QTEST_MAIN(StatisticsWindowTest)
#include "StatisticsWindow_test.moc"
