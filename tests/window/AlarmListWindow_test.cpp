// The alarm window against the simulator over a pseudo-terminal: rows appearing on an
// alarm, bold and read as "unacknowledged"; acknowledging one, and one that cleared
// meanwhile (its row goes); acknowledging all, shelved ones included; shelving for a
// while and until a time with the clock's seam, the shelf ending by itself, unshelving;
// the main window's count; every step by keyboard; the journal's rows, its node filter
// and its CSV file.
#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "tests/support/LocalRead.h"
#include "window/AlarmJournalView.h"
#include "window/AlarmListView.h"
#include "window/AlarmListWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace {

// Boiler: in alarm at 600 (limits 100 to 500); Tank: normal at 250; Pump: a switch in
// alarm (NO alarm on 65535), critical.
const QString Map = QStringLiteral("slave 1 holding 1 = 600 250 65535\n");

// Three node sections that read slave 1, each at its own register of Map. Boiler gives no
// alarm_priority and is expected to show "high". The section names, such as node_info1, are the
// keys by which tests later ask the station and the journal for a node.
QByteArray Nodes()
{
    return NodeSection("node_info1", "Boiler",
                       "node=1\naddres=1\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500")
        + NodeSection("node_info2", "Tank",
                      "node=1\naddres=2\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n"
                      "alarm_priority=low")
        + NodeSection("node_info3", "Pump",
                      "node=1\naddres=3\ncommand=3\nalarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=0\n"
                      "alarm_priority=critical");
}

// A station on a simulated line with its alarm window open. Start() must succeed before the other
// helpers are used: window and list are null until then. Both are borrowed, as the window is a
// child of the main window.
struct AlarmWindow {
    LocalRead line{Map};
    AlarmListWindow* window = nullptr;
    AlarmListView* list = nullptr;

    bool Start()
    {
        if (!line.Start(Nodes()))
            return false;
        // The click is what creates the window: listWindow is null before it. Without it Start()
        // would return false and the test would stop at its QVERIFY.
        line.form->alarmPanel->alarmButton->click();
        window = line.form->alarmPanel->listWindow;
        list = window ? window->list : nullptr;
        return list != nullptr;
    }
    // Reads one node and waits for the resulting line, so the alarm state is up to date on return.
    // A QVERIFY in here marks the test as failed but returns only from this helper; the calling
    // test goes on.
    void Visit(int node)
    {
        line.form->station.Visit(node);
        QVERIFY(WaitForLine(*line.form));
    }
    QString Cell(int row, int column) const
    {
        // Asks the model, so row and column are the model's own and the text is there whether or
        // not the window is shown.
        return list->model->index(row, column).data().toString();
    }
    int Rows() const { return list->model->rowCount(); }
    void Select(int row)
    {
        list->table->selectionModel()->clearSelection();
        list->table->selectRow(row);
    }
    // The alarm tick, given by hand: the shelves end at the clock's time.
    void AlarmTick()
    {
        // Raises the tick's timeout through the meta-object instead of waiting for real time. Set
        // line.date and line.time first, then call this.
        QVERIFY(QMetaObject::invokeMethod(&line.form->station.AlarmTick(), "timeout"));
    }
    QString Button() const { return line.form->alarmPanel->alarmButton->text(); }
};

} // namespace

class AlarmListWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so that the name is in place before a station exists.
    // Expected texts use Station::UserName() rather than the literal name.
    void initTestCase() { qputenv("USER", "anna"); }
    void rowsAppearOnAnAlarm();
    void acknowledge_data();
    void acknowledge();
    void acknowledgeAllIncludesShelved();
    void shelveAndItsEnd_data();
    void shelveAndItsEnd();
    void keyboardReachesEveryStep();
    void oneWindowFromMenuAndButton();
    void journalRowsFilterAndCsv();
    void chatteringNodeKeepsTheJournalComplete();
    void screenshot();
};

void AlarmListWindowTest::rowsAppearOnAnAlarm()
{
    AlarmWindow w;
    QVERIFY(w.Start());
    // Opening the window alone gives no rows; they come from reads.
    QCOMPARE(w.Rows(), 0);
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 0"));
    w.Visit(1);
    w.Visit(2);
    w.Visit(3);
    // The tank is normal: no row.
    QCOMPARE(w.Rows(), 2);
    using C = AlarmTableModel::Column;
    QCOMPARE(w.Cell(0, C::Node), QStringLiteral("Boiler"));
    // Boiler has no priority in its section, so this is the default. The critical Pump stands
    // below it: the model's rows are not in order of priority.
    QCOMPARE(w.Cell(0, C::Priority), QStringLiteral("high"));
    QCOMPARE(w.Cell(0, C::State), QStringLiteral("active unacknowledged"));
    QCOMPARE(w.Cell(0, C::Rule), QStringLiteral("outside 100 to 500"));
    QCOMPARE(w.Cell(0, C::ValueAtRaise), QStringLiteral("600"));
    QCOMPARE(w.Cell(0, C::Current), QStringLiteral("600"));
    // The clock stands two seconds before midnight. Raise times do not move during the test, and
    // shelves started from here end on the next day.
    QCOMPARE(w.Cell(0, C::Raised), QStringLiteral("2026-12-21 23:59:58"));
    QCOMPARE(w.Cell(0, C::Cleared), QString());
    QCOMPARE(w.Cell(0, C::Count), QStringLiteral("1"));
    QCOMPARE(w.Cell(1, C::Node), QStringLiteral("Pump"));
    QCOMPARE(w.Cell(1, C::Priority), QStringLiteral("critical"));
    QCOMPARE(w.Cell(1, C::Rule), QStringLiteral("NO alarm"));
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 2"));
    // Unacknowledged rows stand out, and a screen reader says so of each cell.
    const QModelIndex boiler = w.list->model->index(0, C::Node);
    QVERIFY(boiler.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(boiler.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Boiler, unacknowledged"));
    QVERIFY(w.list->model->index(0, C::Priority).data(Qt::BackgroundRole).value<QColor>().isValid());
    // Shown before the accessible table is asked for, so that the check below goes through the
    // real table as a screen reader would and not just through the model's role.
    w.window->show();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w.list->table);
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, C::Node);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Boiler, unacknowledged"));

    // A later read changes the current value, not the value at raise.
    QVERIFY(w.line.sim.SetMap(QStringLiteral("slave 1 holding 1 = 650")));
    w.Visit(1);
    QCOMPARE(w.Cell(0, C::Current), QStringLiteral("650"));
    QCOMPARE(w.Cell(0, C::ValueAtRaise), QStringLiteral("600"));
}

void AlarmListWindowTest::acknowledge_data()
{
    QTest::addColumn<bool>("clearedFirst");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QString>("stateAfter");
    // A row leaves the list only when its alarm is both cleared and acknowledged. Here the value
    // is still outside its limits, so the row stays with a new state.
    QTest::newRow("active: the row stays, acknowledged") << false << 1 << QStringLiteral("active acknowledged");
    // The value is back within its limits before the click, so the acknowledgement is the last
    // thing the row was waiting for.
    QTest::newRow("cleared meanwhile: the row goes") << true << 0 << QString();
}

void AlarmListWindowTest::acknowledge()
{
    QFETCH(bool, clearedFirst);
    QFETCH(int, rowsAfter);
    QFETCH(QString, stateAfter);
    AlarmWindow w;
    QVERIFY(w.Start());
    w.Visit(1);
    QCOMPARE(w.Rows(), 1);
    // 300 lies within 100 to 500, so the read clears the alarm. Clearing alone keeps the row, as
    // nobody has acknowledged it yet, and the current value follows the new read.
    if (clearedFirst) {
        QVERIFY(w.line.sim.SetMap(QStringLiteral("slave 1 holding 1 = 300")));
        w.Visit(1);
        QCOMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("cleared unacknowledged"));
        QCOMPARE(w.Cell(0, AlarmTableModel::Cleared), QStringLiteral("2026-12-21 23:59:58"));
        QCOMPARE(w.Cell(0, AlarmTableModel::Current), QStringLiteral("300"));
    }
    w.Select(0);
    // Checked after a row is selected, since the button acts on the selection and a click on a
    // disabled button would do nothing.
    QVERIFY(w.list->acknowledgeButton->isEnabled());
    w.list->acknowledgeButton->click();
    QCOMPARE(w.Rows(), rowsAfter);
    // Zero in both cases, even with an active row still listed: an acknowledged alarm is no longer
    // counted on the main window.
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 0"));
    const Station::NodeAlarms* alarms = w.line.form->station.Alarms(QStringLiteral("node_info1"));
    QVERIFY(alarms);
    // Read from the station, not the list, because in the cleared case there is no row left that
    // could show who acknowledged.
    QCOMPARE(alarms->value.acknowledgedBy, Station::UserName());
    if (rowsAfter == 1) {
        QCOMPARE(w.Cell(0, AlarmTableModel::State), stateAfter);
        QCOMPARE(w.Cell(0, AlarmTableModel::Acknowledged),
                 QStringLiteral("2026-12-21 23:59:58 by ") + Station::UserName());
        // The bold font and the ", unacknowledged" for screen readers go together, so both are
        // checked after the state has changed.
        QVERIFY(!w.list->model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(w.list->model->index(0, AlarmTableModel::Node).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Boiler"));
    }
}

void AlarmListWindowTest::acknowledgeAllIncludesShelved()
{
    AlarmWindow w;
    QVERIFY(w.Start());
    w.Visit(1);
    w.Visit(3);
    w.Select(1);
    w.list->ShelveSelected(ShelfChoice::Hour1);
    // One hour from two seconds before midnight ends on the next day, so the state has to carry
    // the date as well as the time.
    QCOMPARE(w.Cell(1, AlarmTableModel::State), QStringLiteral("shelved until 2026-12-22 00:59:58"));
    // A shelved alarm is not counted on the main window.
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 1"));
    // Nothing is selected when the button is clicked, so an "all" that worked on the selection
    // would be caught.
    w.list->table->selectionModel()->clearSelection();
    w.list->acknowledgeAllButton->click();
    const Station::NodeAlarms* pump = w.line.form->station.Alarms(QStringLiteral("node_info3"));
    QVERIFY(!pump->value.unacknowledged);
    // Acknowledging does not end a shelf: Pump is acknowledged and stays shelved.
    QVERIFY(pump->value.shelved);
    QVERIFY(!w.line.form->station.Alarms(QStringLiteral("node_info1"))->value.unacknowledged);
    // Both values are still in alarm, so both rows stay although neither is counted any more.
    QCOMPARE(w.Rows(), 2);
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 0"));
}

void AlarmListWindowTest::shelveAndItsEnd_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QTime>("asked");
    QTest::addColumn<QString>("until");
    QTest::addColumn<int>("minutesToEnd");
    // minutesToEnd is how far the test moves the clock to find the shelf over; for a fixed length
    // it is that length, and so hits the end exactly.
    QTest::newRow("15 min") << int(ShelfChoice::Minutes15) << QTime() << QStringLiteral("2026-12-22 00:14:58") << 15;
    // "00:30" has already passed today, so the shelf ends at 00:30 tomorrow. That is 30 minutes
    // and 2 seconds away; 31 is the first whole minute after it.
    QTest::newRow("8 h") << int(ShelfChoice::Hours8) << QTime() << QStringLiteral("2026-12-22 07:59:58") << 480;
    QTest::newRow("until a time: tomorrow once passed")
        << int(ShelfChoice::UntilTime) << QTime(0, 30) << QStringLiteral("2026-12-22 00:30:00") << 31;
}

void AlarmListWindowTest::shelveAndItsEnd()
{
    QFETCH(int, choice);
    QFETCH(QTime, asked);
    QFETCH(QString, until);
    QFETCH(int, minutesToEnd);
    AlarmWindow w;
    QVERIFY(w.Start());
    // Answers the dialog that asks for the end time. It has to be set before ShelveSelected(),
    // whose result is checked as soon as it returns. The fixed lengths carry an empty time, as
    // they have no end to ask for.
    w.line.station.dialogAction = [&](QDialog& dialog) {
        auto* edit = dialog.findChild<QTimeEdit*>(QStringLiteral("shelfEndEdit"));
        QVERIFY(edit);
        edit->setTime(asked);
        dialog.accept();
    };
    w.Visit(1);
    w.Select(0);
    w.list->ShelveSelected(ShelfChoice(choice));
    QCOMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("shelved until ") + until);
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 0"));
    // A shelved alarm raises nothing: reads in alarm leave it shelved.
    w.Visit(1);
    QCOMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("shelved until ") + until);
    // A minute before its end it is still shelved; at its end it comes back and is
    // judged again.
    const QDateTime start(w.line.date, w.line.time);
    // For a shelf of 15 minutes this is 60 x 14 - 60 = 780 seconds, or 13 minutes in. For the 31
    // minute row it is 29 minutes in, 00:28:58, still before 00:30:00.
    const QDateTime almost = start.addSecs(60 * (minutesToEnd - 1) - 60);
    // Date and time are moved together because midnight falls two seconds after the start; moving
    // the time alone would send the clock backwards.
    w.line.date = almost.date();
    w.line.time = almost.time();
    w.AlarmTick();
    QVERIFY(w.Cell(0, AlarmTableModel::State).startsWith(QStringLiteral("shelved")));
    // With 15 minutes the clock now equals the shelf's end to the second, so a shelf has to end at
    // its time and not only after it.
    const QDateTime end = start.addSecs(60 * minutesToEnd);
    w.line.date = end.date();
    w.line.time = end.time();
    w.AlarmTick();
    // No read lies between the tick and this check: the alarm comes back unacknowledged, and is
    // counted again, from what the station already knows.
    QCOMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("active unacknowledged"));
    QCOMPARE(w.Button(), QStringLiteral("Alarms: 1"));
    // Shelved again, and unshelved by the operator.
    w.Select(0);
    w.list->ShelveSelected(ShelfChoice::Minutes15);
    QVERIFY(w.Cell(0, AlarmTableModel::State).startsWith(QStringLiteral("shelved")));
    w.Select(0);
    w.list->unshelveButton->click();
    QCOMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("active unacknowledged"));
}

void AlarmListWindowTest::keyboardReachesEveryStep()
{
    AlarmWindow w;
    QVERIFY(w.Start());
    w.Visit(1);
    w.Visit(3);
    w.window->show();
    w.window->activateWindow();
    // Key presses with Alt reach a button's mnemonic only in the active window, so the test waits
    // for that before it sends any.
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // The table first: the arrow keys select a row.
    w.list->table->setFocus();
    // With Ctrl held, Home moves to the first cell without selecting, and Space then selects its
    // row. The buttons below work on this selection.
    QTest::keyClick(w.list->table, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(w.list->table, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(w.list->Selected().size(), size_t(1));
    // Unshelve, Acknowledge and Acknowledge all by their mnemonics.
    w.list->ShelveSelected(ShelfChoice::Minutes15);
    QVERIFY(w.Cell(0, AlarmTableModel::State).startsWith(QStringLiteral("shelved")));
    // A mnemonic clicks its button as the button's short press animation ends.
    QTest::keyClick(w.window, Qt::Key_U, Qt::AltModifier);
    QTRY_COMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("active unacknowledged"));
    // Acts on the selected first row only. The second row is still unacknowledged until Alt+L,
    // which is how the two buttons are told apart.
    QTest::keyClick(w.window, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("active acknowledged"));
    QTest::keyClick(w.window, Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(w.Cell(1, AlarmTableModel::State), QStringLiteral("active acknowledged"));
    // Shelve… opens its menu by its mnemonic; its first entry by its own.
    QTimer::singleShot(0, w.list->shelveMenu, [&w] {
        // This was queued before the Alt+S below, so it runs once the menu is opening. It waits
        // for the menu to be visible, as a key sent earlier would not choose an entry.
        QTRY_VERIFY(w.list->shelveMenu->isVisible());
        QTest::keyClick(w.list->shelveMenu, Qt::Key_1);
    });
    QTest::keyClick(w.window, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(w.Cell(0, AlarmTableModel::State).startsWith(QStringLiteral("shelved")));
    // The offscreen platform leaves the closed menu the active window.
    QApplication::setActiveWindow(w.window);
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // The journal's tab by its mnemonic.
    QTest::keyClick(w.window, Qt::Key_J, Qt::AltModifier);
    QCOMPARE(w.window->tabs->currentWidget(), static_cast<QWidget*>(w.window->journal));
}

void AlarmListWindowTest::oneWindowFromMenuAndButton()
{
    AlarmWindow w;
    // Starts the line alone and not w.Start(), which would click the alarm button and open the
    // window before the menu had its turn.
    QVERIFY(w.line.Start(Nodes()));
    MainWindow& form = *w.line.form;
    QVERIFY(!form.alarmPanel->listWindow);
    form.nodeListPanel->nodeListMenu->AlarmsAction()->trigger();
    // A QPointer turns null if its window is deleted. The comparison after the button's click
    // therefore shows that the first window was kept, not closed and replaced.
    QPointer<AlarmListWindow> opened = form.alarmPanel->listWindow;
    QVERIFY(opened && opened->isVisible());
    QCOMPARE(opened->windowTitle(), QStringLiteral("Alarms"));
    // Above the main window, as the station's other windows.
    QCOMPARE(opened->parentWidget(), static_cast<QWidget*>(&form));
    QVERIFY(opened->windowFlags().testFlag(Qt::Dialog));
    form.alarmPanel->alarmButton->click();
    QCOMPARE(form.alarmPanel->listWindow, opened);
    // Counts the children of the main window, so a second alarm window would show even if
    // listWindow still pointed to the first.
    QCOMPARE(form.findChildren<AlarmListWindow*>().size(), 1);
    // The button fits the free room of the bottom row, beside the version's text and
    // clear of the editor's buttons, its own text whole.
    const QRect button = form.alarmPanel->alarmButton->geometry();
    const QRect version = form.versionLabel->geometry();
    // Measured from the label's text and not its geometry, because a label can be wider than what
    // it shows and the button may use that empty part.
    const int versionEnd = version.x() + form.versionLabel->fontMetrics().horizontalAdvance(form.versionLabel->text());
    QVERIFY(button.x() > versionEnd);
    QVERIFY(!button.intersects(form.nodeEditor->valueButton->geometry()));
    QVERIFY(!button.intersects(form.nodeEditor->saveButton->geometry()));
    QVERIFY(form.rect().contains(button));
    // A three digit count is the widest text tried, with 8 pixels to spare for the button's frame.
    QVERIFY(form.alarmPanel->alarmButton->fontMetrics().horizontalAdvance(QStringLiteral("Alarms: 200")) + 8
            <= button.width());
}

void AlarmListWindowTest::journalRowsFilterAndCsv()
{
    AlarmWindow w;
    QVERIFY(w.Start());
    w.Visit(1);
    w.Visit(3);
    w.Select(0);
    // Boiler is acknowledged while in alarm and clears afterwards, so it leaves the list. The
    // journal must still have all of its transitions.
    w.list->AcknowledgeSelected();
    QVERIFY(w.line.sim.SetMap(QStringLiteral("slave 1 holding 1 = 300")));
    w.Visit(1);
    AlarmJournalView* journal = w.window->journal;
    // The spy has to exist before the tab is changed, since showing the journal is what starts its
    // first load.
    QSignalSpy loaded(journal, &AlarmJournalView::Loaded);
    w.window->tabs->setCurrentWidget(journal);
    // Loaded may come during the tab change or later. wait() sees only signals sent after it is
    // called, so the count is looked at first.
    QVERIFY(loaded.count() == 1 || loaded.wait(10000));
    const auto rows = [journal] {
        QStringList texts;
        for (int row = 0; row < journal->model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < AlarmJournalModel::Columns; ++column)
                cells << journal->model->index(row, column).data().toString();
            texts << cells.join(QLatin1Char('|'));
        }
        return texts;
    };
    const QString user = Station::UserName();
    // All four have the same second, so the order expected is the order in which they happened.
    // Only the acknowledgement names a user, and the cleared row carries the value that cleared
    // it, 300.
    QCOMPARE(rows(), (QStringList{
                         QStringLiteral("2026-12-21 23:59:58|Boiler|value|raised|600|high|"),
                         QStringLiteral("2026-12-21 23:59:58|Pump|value|raised|65535|critical|"),
                         QStringLiteral("2026-12-21 23:59:58|Boiler|value|acknowledged|600|high|") + user,
                         QStringLiteral("2026-12-21 23:59:58|Boiler|value|cleared|300|high|"),
                     }));
    QCOMPARE(journal->statusLabel->text(), QStringLiteral("4 transitions"));

    // The filter by node.
    loaded.clear();
    journal->SetNode(QStringLiteral("node_info3"));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(rows(), QStringList{QStringLiteral("2026-12-21 23:59:58|Pump|value|raised|65535|critical|")});
    // A span that holds none.
    loaded.clear();
    // An empty name removes the node filter. Each change of filter or span loads again, so the
    // test waits for Loaded before it looks at the rows.
    journal->SetNode(QString());
    QVERIFY(loaded.wait(10000));
    loaded.clear();
    // Ends at noon, twelve hours before the first transition, so a load that finds nothing must
    // also remove the rows shown before.
    journal->SetCustomSpan(QDateTime(QDate(2026, 12, 20), QTime(0, 0)), QDateTime(QDate(2026, 12, 21), QTime(12, 0)));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(rows(), QStringList());
    loaded.clear();
    journal->SetCustomSpan(QDateTime(QDate(2026, 12, 21), QTime(23, 0)), QDateTime(QDate(2026, 12, 22), QTime(0, 0)));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(journal->model->rowCount(), 4);

    // The rows shown as CSV, through the save dialog's seam.
    const QString path = w.line.station.Folder() + QStringLiteral("/journal.csv");
    QString caption;
    // Stands in for the save dialog: it notes the caption and returns the path. It has to be set
    // before the click, and the file is complete when the click returns.
    journal->chooseSaveFile = [&](const QString& asked, const QString&, const QString&) {
        caption = asked;
        return path;
    };
    journal->exportButton->click();
    QCOMPARE(caption, QStringLiteral("Export CSV"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The time is formatted with the exporter's own function, so the expected text holds in
    // whichever time zone the test runs.
    const QString at = IsoLocalTime(QDateTime(QDate(2026, 12, 21), QTime(23, 59, 58)).toMSecsSinceEpoch());
    // The bytes at the front are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding. Lines end in CR LF, and a row without a user keeps its last comma,
    // so each line has seven fields.
    QCOMPARE(file.readAll(),
             QByteArrayLiteral("\xEF\xBB\xBF") + (QStringLiteral("time,node,alarm,transition,value,priority,user\r\n") + at
                 + QStringLiteral(",Boiler,value,raised,600,high,\r\n") + at
                 + QStringLiteral(",Pump,value,raised,65535,critical,\r\n") + at
                 + QStringLiteral(",Boiler,value,acknowledged,600,high,") + user + QStringLiteral("\r\n") + at
                 + QStringLiteral(",Boiler,value,cleared,300,high,\r\n")).toUtf8());
    // A file that cannot be written is told, and leaves nothing.
    w.line.station.TakeMessages();
    // The messages were emptied just before, so the single one counted below belongs to this
    // failed export.
    QVERIFY(!journal->ExportCsv(w.line.station.Folder() + QStringLiteral("/no/such/folder/journal.csv")));
    QCOMPARE(w.line.station.TakeMessages().size(), 1);
}

void AlarmListWindowTest::chatteringNodeKeepsTheJournalComplete()
{
    AlarmWindow w;
    QVERIFY(w.Start());
    Station& station = w.line.form->station;
    // The three spies are set before the first transition, so the one insertion expected later is
    // the raise that created the row.
    QSignalSpy resets(w.list->model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(w.list->model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(w.list->model, &QAbstractItemModel::rowsRemoved);
    // A node without deadband or delays whose value crosses its limit at every read:
    // 10,000 reads in a minute, each a transition.
    NodeOutcome outcome;
    // The outcome is filled in by hand and given to the station directly, without the simulated
    // line, which would be far too slow for 10,000 reads. The node number, the section and the
    // record must all mean Boiler.
    outcome.node = 1;
    outcome.section = QStringLiteral("node_info1");
    outcome.record = station.Nodes()[1];
    const QDateTime start(w.line.date, w.line.time);
    constexpr int Transitions = 10000;
    for (int k = 0; k < Transitions; ++k) {
        // Even reads are in alarm and odd ones normal, which gives 5,000 raises and 5,000 clears.
        // The last, number 9999, is odd, so the run ends cleared.
        const bool alarm = k % 2 == 0;
        outcome.reading.value = alarm ? 600 : 300;
        outcome.reading.verdict = alarm ? NodeVerdict::Alarm : NodeVerdict::Normal;
        outcome.reading.outcome = QStringLiteral("Boiler:%1").arg(outcome.reading.value);
        // Reads are 60000 / 10000 = 6 ms apart and the last is at 59,994 ms. The stamp has whole
        // seconds only, so many neighbouring reads share one.
        outcome.time = start.addMSecs(qint64(k) * 60000 / Transitions);
        outcome.stamp = outcome.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        station.Hand(outcome);
        // The window's event loop runs between reads, as it does between visits.
        if (k % 50 == 0)
            QCoreApplication::processEvents();
    }
    // The list kept its one row and only repainted it.
    QCOMPARE(w.Rows(), 1);
    QCOMPARE(inserted.count(), 1);
    // The row is not acknowledged during the run, so a clear does not remove it and the next raise
    // uses it again.
    QCOMPARE(removed.count(), 0);
    QCOMPARE(resets.count(), 0);
    // Counts raises only: half of the transitions.
    QCOMPARE(w.Cell(0, AlarmTableModel::Count), QString::number(Transitions / 2));
    QCOMPARE(w.Cell(0, AlarmTableModel::State), QStringLiteral("cleared unacknowledged"));
    // The journal has every transition.
    AlarmJournalView* journal = w.window->journal;
    QSignalSpy loaded(journal, &AlarmJournalView::Loaded);
    // The last transition is just under 60 seconds after the start, so 61 seconds takes in the
    // whole run. The tab need not be open for this load.
    journal->SetCustomSpan(start, start.addSecs(61));
    QVERIFY(loaded.wait(20000));
    // None may be merged or dropped, not even those that share a second.
    QCOMPARE(journal->model->rowCount(), Transitions);
    QCOMPARE(journal->model->Rows().front().transition, QStringLiteral("raised"));
    QCOMPARE(journal->model->Rows().back().transition, QStringLiteral("cleared"));
}

void AlarmListWindowTest::screenshot()
{
    AlarmWindow w;
    QVERIFY(w.Start());
    w.Visit(1);
    w.Visit(2);
    w.Visit(3);
    // Boiler's value moves from 600 to 650, so the picture shows a current value that differs from
    // the one at the raise.
    QVERIFY(w.line.sim.SetMap(QStringLiteral("slave 1 holding 1 = 650")));
    w.Visit(1);
    w.Select(0);
    w.list->AcknowledgeSelected();
    // The tank in alarm too, shelved for an hour.
    QVERIFY(w.line.sim.SetMap(QStringLiteral("slave 1 holding 2 = 40")));
    w.Visit(2);
    w.Select(1);
    w.list->ShelveSelected(ShelfChoice::Hour1);
    w.list->table->clearSelection();
    w.window->resize(1060, 220);
    w.window->show();
    // The picture is taken only once the window is on the screen; the columns are then fitted to
    // their texts and pending events handled, so that it shows the final layout.
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    w.list->table->resizeColumnsToContents();
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/alarm-list.png");
    // save() does not create folders, so the path is made first. The picture itself is not
    // compared with anything: the test fails only if it cannot be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(w.window->grab().save(path));
}

QTEST_MAIN(AlarmListWindowTest)
#include "AlarmListWindow_test.moc"
