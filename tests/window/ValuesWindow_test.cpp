// "Values…" on the node list against the simulator: one window above the main window,
// one row per node in the list's order with its last engineering value and unit, the
// verdict in the log's colours and as a word, the read's time and the last failure's
// reason; it follows the reads and the list's reloads, sorts by a header, and copies
// itself as tab-separated text.
#include "polling/LogColours.h"
#include "tests/support/LocalRead.h"
#include "window/NodeListMenu.h"
#include "window/ValuesWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QTableView>
#include <QTest>

namespace {

const QString Map = QStringLiteral("slave 1 holding 10 = 0xFF33\nslave 1 holding 20 = 0x075B 0xCD15\n"
                                   "slave 1 holding 30 = 0x7FC0 0\nslave 1 discrete 5 = 1\n");

// The four nodes differ in data type and function code: s16, u32 and f32 from holding registers by
// command 3, and one discrete input by command 2. Their order here is the row order the tests rely
// on, so a new node belongs at the end.
QByteArray Nodes()
{
    // The literal of the degree sign is broken off before the C because C is a hex digit and would
    // otherwise be taken into the \xB0 escape.
    return NodeSection("node_info1", "Temp",
                       "node=1\naddres=10\ncommand=3\ndata_type=s16\nscale=0.1\nunit=\xC2\xB0" "C\nalarm_mode=0\n"
                       "data_mode=0\nlower_limit=-20\nupper_limit=85")
        + NodeSection("node_info2", "Energy", "node=1\naddres=20\ncommand=3\ndata_type=u32\nunit=kWh\nalarm_mode=2")
        + NodeSection("node_info3", "Flow", "node=1\naddres=30\ncommand=3\ndata_type=f32\nalarm_mode=2")
        + NodeSection("node_info4", "Door", "node=1\naddres=5\ncommand=2\nalarm_mode=2");
}

// Reads one node and waits for the line, so the caller can look at the table at once. A failed
// QVERIFY leaves only this helper; the calling test marks the failure but runs on.
void Visit(MainWindow& form, int node)
{
    form.station.Visit(node);
    QVERIFY(WaitForLine(form));
}

// An invalid QVariant becomes an empty string, so a cell with nothing to show compares equal to
// QString(). The verdict's word is asked for with AccessibleTextRole, its colour by a separate
// role.
QString Cell(QTableView* table, int row, int column, int role = Qt::DisplayRole)
{
    return table->model()->index(row, column).data(role).toString();
}

} // namespace

class ValuesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void rowsFollowTheReads();
    void sortsAndCopies();
    void followsReloads();
};

void ValuesWindowTest::rowsFollowTheReads()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    // Read before the window is opened: it shows them.
    Visit(*line.form, 1);
    NodeListMenu* menu = line.form->nodeListPanel->nodeListMenu;
    menu->ValuesAction()->trigger();
    // A QPointer turns null if the window is destroyed, so the comparison after the second trigger
    // proves that the same window is still alive and was not replaced by a new one.
    QPointer<ValuesWindow> window = line.form->nodeListPanel->valuesWindow;
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Values"));
    QCOMPARE(window->parentWidget(), line.form);
    menu->ValuesAction()->trigger();
    QCOMPARE(line.form->nodeListPanel->valuesWindow, window);

    for (int node = 2; node <= 4; ++node)
        Visit(*line.form, node);
    QTableView* table = window->Table();
    QCOMPARE(table->model()->rowCount(), 4);
    // Expected rows in node order. Temp was read before the window opened and the other three
    // afterwards, so the loop covers both the first filling and the live updates. Flow has no
    // value, yet its time cell is filled: a failed read also counts as a read.
    const struct {
        QString name;
        QString value;
        QString verdict;
        QColor colour;
        QString failure;
    } rows[] = {
        {QStringLiteral("Temp"), QStringLiteral("-20.5 \u00B0C"), QStringLiteral("alarm"), LogColour::Red, {}},
        {QStringLiteral("Energy"), QStringLiteral("123456789 kWh"), QStringLiteral("normal"), LogColour::Green, {}},
        {QStringLiteral("Flow"), QString(), QStringLiteral("failed"), LogColour::Maroon,
         QStringLiteral("2026-12-21 23:59:58 not a number")},
        {QStringLiteral("Door"), QStringLiteral("1"), QStringLiteral("normal"), LogColour::Green, {}},
    };
    for (int row = 0; row < 4; ++row) {
        const auto& r = rows[row];
        QCOMPARE(Cell(table, row, ValuesModel::Node), r.name);
        QCOMPARE(Cell(table, row, ValuesModel::Value), r.value);
        QCOMPARE(Cell(table, row, ValuesModel::Verdict, Qt::AccessibleTextRole), r.verdict);
        QCOMPARE(table->model()->index(row, ValuesModel::Verdict).data(Qt::ForegroundRole).value<QColor>(), r.colour);
        QCOMPARE(Cell(table, row, ValuesModel::Time), QStringLiteral("2026-12-21 23:59:58"));
        QCOMPARE(Cell(table, row, ValuesModel::Failure), r.failure);
    }
    // A failed read keeps the last value; its verdict and reason say so.
    QVERIFY(line.sim.SetFault(QStringLiteral("noreply")));
    Visit(*line.form, 2);
    QCOMPARE(Cell(table, 1, ValuesModel::Value), QStringLiteral("123456789 kWh"));
    QCOMPARE(Cell(table, 1, ValuesModel::Verdict, Qt::AccessibleTextRole), QStringLiteral("failed"));
    QCOMPARE(Cell(table, 1, ValuesModel::Failure), QStringLiteral("2026-12-21 23:59:58 no answer"));
    // Neither opening the window nor the reads may move the list's own selection, which is still
    // 0.
    QCOMPARE(line.form->nodeListPanel->SelectedNode, quint16(0));
}

void ValuesWindowTest::sortsAndCopies()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    for (int node = 1; node <= 4; ++node)
        Visit(*line.form, node);
    line.form->nodeListPanel->OpenValues();
    ValuesWindow* window = line.form->nodeListPanel->valuesWindow;
    QTableView* table = window->Table();
    // Reads the names through the view's model, so they come in the order shown, after sorting,
    // and not in the order of the node list.
    auto names = [&] {
        QStringList n;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            n << Cell(table, row, ValuesModel::Node);
        return n.join(QLatin1Char(' '));
    };
    const struct {
        int column;
        QString order;
    } clicks[] = {
        {ValuesModel::Value, QStringLiteral("Flow Temp Door Energy")},   // numbers as numbers; none first
        {ValuesModel::Value, QStringLiteral("Energy Door Temp Flow")},   // again: the other way
        {ValuesModel::Verdict, QStringLiteral("Flow Temp")}, // failed, alarm, then the normal ones
        {ValuesModel::Node, QStringLiteral("Door Energy Flow Temp")},
    };
    // The clicks build on each other: the second one on Value reverses the first. Only the start
    // of the order is compared, since Energy and Door are both normal and tie when sorted by
    // verdict. The last click leaves the rows by name, which is the order the copied text below
    // must have.
    for (const auto& click : clicks) {
        window->SortBy(click.column);
        QVERIFY2(names().startsWith(click.order), qPrintable(names()));
    }
    window->CopyClick();
    // Empty cells keep their tabs, so each line has five columns: Flow has two tabs in a row for
    // its missing value, and a row without a failure ends in a tab. The verdict is copied as its
    // word.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Node\tValue\tVerdict\tTime\tLast failure\n"
                            "Door\t1\tnormal\t2026-12-21 23:59:58\t\n"
                            "Energy\t123456789 kWh\tnormal\t2026-12-21 23:59:58\t\n"
                            "Flow\t\tfailed\t2026-12-21 23:59:58\t2026-12-21 23:59:58 not a number\n"
                            "Temp\t-20.5 \u00B0C\talarm\t2026-12-21 23:59:58\t\n"));
}

void ValuesWindowTest::followsReloads()
{
    LocalRead line(Map);
    QVERIFY(line.Start(Nodes()));
    // Only Energy is read, so a single row has a value to carry across the reload.
    Visit(*line.form, 2);
    line.form->nodeListPanel->OpenValues();
    QTableView* table = line.form->nodeListPanel->valuesWindow->Table();
    // A node deleted: the list's order, the others keep their values.
    line.form->station.DeleteNode(1);
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(Cell(table, 0, ValuesModel::Node), QStringLiteral("Energy"));
    QCOMPARE(Cell(table, 0, ValuesModel::Value), QStringLiteral("123456789 kWh"));
    // Row 1 held Energy's value before the deletion and is now Flow, which was never read. A value
    // kept by row number instead of by node would show up here.
    QCOMPARE(Cell(table, 1, ValuesModel::Value), QString());
}

QTEST_MAIN(ValuesWindowTest)
#include "ValuesWindow_test.moc"
