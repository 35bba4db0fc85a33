// The event log: lines and their colours, appends at the very end whatever the operator
// selected, the three stamp forms, the daily clear, and the log as a text for copying
// and for assistive technology.
#include "polling/LogColours.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

namespace {

QStringList Lines(const LogView& log)
{
    QStringList lines;
    for (int i = 0; i < log.LineCount(); ++i)
        lines.append(log.Line(i));
    return lines;
}

QList<QColor> Colours(const LogView& log)
{
    QList<QColor> colours;
    for (int i = 0; i < log.LineCount(); ++i)
        colours.append(log.LineColour(i));
    return colours;
}

} // namespace

class EventLogTest : public QObject {
    Q_OBJECT
private slots:
    void coloursPerLine();
    void appendsAtTheEndWhateverIsSelected();
    void stampForms_data();
    void stampForms();
    void dailyClear();
    void newLineScrolledIntoView();
    void selectAndCopy();
    void accessibleTextAndColours();
};

void EventLogTest::coloursPerLine()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    f.station.Log().Entry(QStringLiteral("stamp 1"), QStringLiteral("in alarm"), LogColour::Red);
    f.station.Log().Plain(QStringLiteral("plain after red"));
    f.station.Log().Entry(QStringLiteral("stamp 2"), QStringLiteral("failed"), LogColour::Maroon);
    f.station.Log().Entry(QStringLiteral("stamp 3"), QStringLiteral("good"), LogColour::Green);
    QCOMPARE(Lines(*f.outputPanel->log),
             QStringList({"stamp 1", "in alarm", "plain after red", "stamp 2", "failed", "stamp 3", "good"}));
    QCOMPARE(Colours(*f.outputPanel->log),
             QList<QColor>({LogColour::Black, LogColour::Red, LogColour::Black, LogColour::Black, LogColour::Maroon,
                            LogColour::Black, LogColour::Green}));
    QCOMPARE(LogColour::Green, QColor(0x00, 0x80, 0x00));
    QCOMPARE(LogColour::Red, QColor(0xFF, 0x00, 0x00));
    QCOMPARE(LogColour::Maroon, QColor(0x80, 0x00, 0x00));
}

void EventLogTest::appendsAtTheEndWhateverIsSelected()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    for (int i = 0; i < 5; ++i)
        f.station.Log().Plain(QStringLiteral("line %1").arg(i));
    // The operator drags over the middle of the log, then presses Up: the caret is there.
    LogView* log = f.outputPanel->log;
    log->SetSelection({1, 2}, {3, 4});
    QCOMPARE(log->SelectedText(), QStringLiteral("ne 1\nline 2\nline"));
    f.station.Log().Entry(QStringLiteral("stamp"), QStringLiteral("\u6c34\u4f4d alarm"), LogColour::Red);
    QCOMPARE(log->LineCount(), 7);
    QCOMPARE(log->Line(5), QStringLiteral("stamp"));
    QCOMPARE(log->Line(6), QStringLiteral("\u6c34\u4f4d alarm"));
    QCOMPARE(log->LineColour(6), LogColour::Red);
    // The selected text is left as it was, in its colours.
    QCOMPARE(log->SelectedText(), QStringLiteral("ne 1\nline 2\nline"));
    QCOMPARE(log->LineColour(2), LogColour::Black);
    // A line break inside a message cannot split an entry.
    f.station.Log().Plain(QStringLiteral("a\nb"));
    QCOMPARE(log->LineCount(), 8);
}

void EventLogTest::stampForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("read") << int(StampForm::Read) << "21/12/2026  07:05:09";
    QTest::newRow("failed read") << int(StampForm::Failed) << "  [21/12/2026  07:05:09]";
    QTest::newRow("pushed frame") << int(StampForm::Frame) << "[21/12/2026 07:05:09]";
}

void EventLogTest::stampForms()
{
    QFETCH(int, form);
    QFETCH(QString, stamp);
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    // The date is read before the time: across midnight the old date meets the new time.
    QStringList readings;
    f.dialogs.seams.date = [&] {
        readings.append("date");
        return QDate(2026, 12, 21);
    };
    f.dialogs.seams.time = [&] {
        readings.append("time");
        return QTime(7, 5, 9);
    };
    QCOMPARE(f.station.clock.Stamp(StampForm(form)), stamp);
    QCOMPARE(readings, QStringList({"date", "time"}));
}

void EventLogTest::dailyClear()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    QCOMPARE(f.station.DailyClearTimer().interval(), 86400000);
    QVERIFY(f.station.DailyClearTimer().isActive());
    f.station.Log().Entry(QStringLiteral("old stamp"), QStringLiteral("old"), LogColour::Red);
    f.outputPanel->blockList->addItem(QStringLiteral("register 0"));
    f.outputPanel->log->SetSelection({0, 1}, {1, 2});
    f.station.OnDailyClear();
    QCOMPARE(f.outputPanel->log->LineCount(), 0);
    QCOMPARE(f.outputPanel->blockList->count(), 0);
    QVERIFY(!f.outputPanel->log->HasSelection());
    QVERIFY(f.station.DailyClearTimer().isActive());
    f.station.Log().Entry(QStringLiteral("new stamp"), QStringLiteral("new"), LogColour::Green);
    QCOMPARE(Lines(*f.outputPanel->log), QStringList({"new stamp", "new"}));
    QCOMPARE(f.outputPanel->log->LineColour(1), LogColour::Green);
}

void EventLogTest::newLineScrolledIntoView()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    LogView* log = f.outputPanel->log;
    for (int i = 0; i < 200; ++i)
        f.station.Log().Plain(QStringLiteral("line %1").arg(i));
    QVERIFY(log->VisibleLineCount() < 200);
    // The operator scrolls back to the top; the next line brings the end into view.
    log->verticalScrollBar()->setValue(0);
    f.station.Log().Plain(QStringLiteral("the newest"));
    const int last = log->LineCount() - 1;
    QVERIFY(log->FirstVisibleLine() <= last);
    QVERIFY(log->FirstVisibleLine() + log->VisibleLineCount() > last);
}

void EventLogTest::selectAndCopy()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    LogView* log = f.outputPanel->log;
    f.station.Log().Entry(QStringLiteral("21/12/2026  07:05:09"), QStringLiteral("Tank:250"), LogColour::Green);
    f.station.Log().Plain(QStringLiteral("third"));
    // Drag from the start of line 1 to the end of the log, as the operator does.
    const QRect first = log->LineRect(0), third = log->LineRect(2);
    QTest::mousePress(log->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 1, first.center().y()));
    QMouseEvent move(QEvent::MouseMove, QPointF(log->viewport()->width() - 5, third.center().y()),
                     log->viewport()->mapToGlobal(QPointF(log->viewport()->width() - 5, third.center().y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(log->viewport(), &move);
    QTest::mouseRelease(log->viewport(), Qt::LeftButton, {}, QPoint(log->viewport()->width() - 5, third.center().y()));
    QCOMPARE(log->SelectedText(), QStringLiteral("21/12/2026  07:05:09\nTank:250\nthird"));
    log->setFocus();
    QTest::keySequence(log, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("21/12/2026  07:05:09\nTank:250\nthird"));
    // Shift with the arrow keys narrows it; a double click takes one whole line.
    QTest::keyClick(log, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(log->SelectedText(), QStringLiteral("21/12/2026  07:05:09\nTank:"));
    QTest::keyClick(log, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(log->SelectedText(), QStringLiteral("21/12/2026  07:05:09\nTank:250"));
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, log->LineRect(1).center());
    QCOMPARE(log->SelectedText(), QStringLiteral("Tank:250"));
    QTest::keySequence(log, QKeySequence::SelectAll);
    QCOMPARE(log->SelectedText(), log->toPlainText());
}

void EventLogTest::accessibleTextAndColours()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& f = station.Start();
    f.station.Log().Entry(QStringLiteral("stamp"), QStringLiteral("Boiler:820"), LogColour::Red);
    f.station.Log().Plain(QStringLiteral("plain"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.outputPanel->log);
    QVERIFY(a);
    QVERIFY(a->state().readOnly);
    QAccessibleTextInterface* text = a->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(QStringLiteral("stamp\nBoiler:820\nplain").size()));
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("stamp\nBoiler:820\nplain"));
    QCOMPARE(text->text(6, 12), QStringLiteral("Boiler"));
    int start = -1, end = -1;
    QCOMPARE(text->attributes(8, &start, &end), QStringLiteral("color:rgb(255,0,0);"));
    QCOMPARE(start, 6);
    QCOMPARE(end, 17);
    QCOMPARE(text->attributes(0, &start, &end), QStringLiteral("color:rgb(0,0,0);"));
    QCOMPARE(text->textAtOffset(8, QAccessible::LineBoundary, &start, &end).trimmed(), QStringLiteral("Boiler:820"));
    text->setSelection(0, 6, 12);
    QCOMPARE(f.outputPanel->log->SelectedText(), QStringLiteral("Boiler"));
}

int main(int argc, char** argv)
{
    // A known short date format for the stamps: day/month/year.
    qputenv("LC_ALL", "en_GB.UTF-8");
    QApplication app(argc, argv);
    EventLogTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "EventLog_test.moc"
