// The write dialog "Updata": its empty and prefilled openings, the checks of its fields
// with their prompts, colours and focus, writes seen in the simulator's registers and
// writes refused, the prompt hidden by a click, and its key filters. Every dialog is
// worked through the modal seam while it is open, then destroyed.
#include "polling/LogColours.h"
#include "tests/support/UserRead.h"
#include "window/LogView.h"
#include "window/WriteDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Opens the write dialog by `open` (a step on the main window) and runs `work` with it
// while it is open, shown and active. False when no dialog opened.
bool WithDialog(UserRead& line, const std::function<void()>& open, const std::function<void(WriteDialog&)>& work)
{
    // The list of dialogs keeps growing over a test, so an opening is recognised by the count
    // going up and not by the list being non-empty.
    const qsizetype before = line.station.dialogs.size();
    // The action runs inside open(), while the dialog is up. A QVERIFY or QCOMPARE that fails in
    // here or in `work` leaves only that lambda, so the test goes on to its later checks.
    line.station.dialogAction = [&work](QDialog& dialog) {
        auto* form2 = qobject_cast<WriteDialog*>(&dialog);
        QVERIFY(form2);
        dialog.show();
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("write dialog not active");
        work(*form2);
    };
    open();
    // The action holds `work` by reference, which ends with this call; left in place, it would be
    // run with a dangling reference by the next dialog.
    line.station.dialogAction = nullptr;
    return line.station.dialogs.size() > before;
}

// Through the window, as the system delivers a double-click: press, release, press,
// release (the widget overload sends a lone double-click event that no press preceded).
void DoubleClickLine(MainWindow& f, int row)
{
    // visualItemRect is in the viewport's coordinates while the event goes to the main window's
    // handle, hence the mapping of the centre point.
    const QRect rect = f.outputPanel->blockList->visualItemRect(f.outputPanel->blockList->item(row));
    QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {},
                       f.outputPanel->blockList->viewport()->mapTo(&f, rect.center()));
}

// "slave register value" as the three fields show them.
QString Fields(const WriteDialog& d)
{
    // Three empty fields give two spaces, which is what the tests of a blank dialog compare with.
    return d.slaveEdit->text() + ' ' + d.registerEdit->text() + ' ' + d.valueEdit->text();
}

// The prompt as the operator sees it: "text (colour)", or "hidden".
QString Prompt(const WriteDialog& d)
{
    // isVisible is also false when the dialog itself is hidden, so the answer means something only
    // while the dialog is open.
    if (!d.promptLabel->isVisible())
        return QStringLiteral("hidden");
    const QColor colour = d.promptLabel->palette().color(QPalette::WindowText);
    // Any other colour appears as its #rrggbb name, so a failed comparison shows what was really
    // there.
    const QString name = colour == LogColour::Red ? "red" : colour == LogColour::Green ? "green" : colour.name();
    return d.promptLabel->text() + " (" + name + ')';
}

// focusWidget is the child the window would give the focus to when active, so the answer holds
// even if activation failed. It is told by object name, the same names by which the tests find the
// fields.
QString Focus(const QWidget& window)
{
    return window.focusWidget() ? window.focusWidget()->objectName() : QStringLiteral("none");
}

// The writes the simulator answered since the last call.
QStringList Writes(UserRead& line)
{
    // Reads are logged too; the filter drops them, so a register read back between two writes
    // doesn't disturb the comparison. They are used up all the same and won't appear in a later
    // call.
    return line.Requests().filter(QStringLiteral("fn=06"));
}

// Reads the register back, so a successful write is judged by what the device holds and not only
// by the dialog's prompt.
int HoldingOf(MainWindow& f, int slave, int reg)
{
    return ReadThroughLine(f, slave, reg);
}

// A press of "Updata", and the wait for its write to end.
void Press(WriteDialog& d)
{
    // The click only starts the write, so its prompt is final after the wait. The cast needs the
    // main window as the dialog's parent. The wait's result is ignored here: callers judge by the
    // prompt and the simulator's log.
    d.writeButton->click();
    WaitForLine(*static_cast<MainWindow*>(d.parentWidget()));
}

// Fills the fields as by paste (the key filters pass no minus sign) and presses
// "Updata", the focus on it as after a click; returns when the write has ended.
void Write(WriteDialog& d, const QString& slave, const QString& reg, const QString& value)
{
    d.slaveEdit->setText(slave);
    d.registerEdit->setText(reg);
    d.valueEdit->setText(value);
    // click() does not move the focus as a real mouse click would. Without this line the rows that
    // expect the focus to stay on "writeButton" would not find it there.
    d.writeButton->setFocus();
    Press(d);
}

} // namespace

// Each test, and each row of a table, builds its own UserRead, so registers, faults, fields and
// logs never carry over from one to the next. Every `_data` slot feeds the test of the same name,
// which fetches the columns by their names.
class WriteDialogTest : public QObject {
    Q_OBJECT
private slots:
    void emptyOpening();
    void prefilledOpening_data();
    void prefilledOpening();
    void noSelectedLine();
    void doubleClickConversionError_data();
    void doubleClickConversionError();
    void checks_data();
    void checks();
    void conversionError_data();
    void conversionError();
    void writeSeenInTheSimulator();
    void refusedWrite_data();
    void refusedWrite();
    void writeWithThePortClosed();
    void promptHiddenByAClick_data();
    void promptHiddenByAClick();
    void keyFilters_data();
    void keyFilters();
    void eachOpeningIsFresh();
};

void WriteDialogTest::emptyOpening()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // Set inside the dialog and looked at after it has closed: the QPointer is null then only if
    // the dialog was destroyed and not merely hidden.
    QPointer<WriteDialog> opened;
    const bool shown = WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            opened = &d;
            QCOMPARE(d.windowTitle(), QStringLiteral("Updata"));
            QCOMPARE(Fields(d), QStringLiteral("  "));
            QCOMPARE(Focus(d), QStringLiteral("slaveEdit"));
            QCOMPARE(d.functionBox->currentText(), QStringLiteral("06"));
            // Function 06, the write of a single register, is the one entry, and the disabled box
            // offers no way to another.
            QCOMPARE(d.functionBox->count(), 1);
            QVERIFY(!d.functionBox->isEnabled());
            QCOMPARE(Prompt(d), QStringLiteral("hidden"));
            QCOMPARE(d.promptLabel->text(), QStringLiteral("Prompt:"));
            QCOMPARE(d.writeButton->text(), QStringLiteral("Updata"));
            QCOMPARE(d.cancelButton->text(), QStringLiteral("Cancel"));
        });
    QVERIFY(shown);
    // `blank` tells the two ways of opening apart: true from the button, false from a double-click
    // on a listed line.
    QCOMPARE(f.manualPanel->writeTarget.blank, true);
    // Destroyed when it closed.
    QVERIFY(opened.isNull());
    QVERIFY(f.findChildren<WriteDialog*>().isEmpty());
}

void WriteDialogTest::prefilledOpening_data()
{
    // `before` is a simulator command given between two reads, or empty for one plain read; `row`
    // is the line double-clicked, counted from 0.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("fields");
    // The register is the start field plus the row, 10 + 5 = 15. The value comes from the row
    // alone, so in the next case, with the start changed to 100, register 105 is shown with the
    // value read from 15.
    QTest::newRow("line of start + 5") << ""
                                       << "1"
                                       << "10" << 5 << QStringLiteral("1 15 %1").arg(Holding(15));
    // The main window's fields as they are at the double-click, not as at the read.
    QTest::newRow("fields changed since the read") << ""
                                                   << "247"
                                                   << "100" << 5 << QStringLiteral("247 105 %1").arg(Holding(15));
    // After a failed read the one line gives the start register and ReadValues[0].
    QTest::newRow("failure line") << "fault noreply"
                                  << "1"
                                  << "10" << 0 << QStringLiteral("1 10 %1").arg(Holding(10));
}

void WriteDialogTest::prefilledOpening()
{
    QFETCH(QString, before);
    QFETCH(QString, slave);
    QFETCH(QString, start);
    QFETCH(int, row);
    QFETCH(QString, fields);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    line.Read("1", "03", "10", "20");
    // The first read has to succeed before the fault is set, because the failure line is prefilled
    // with the value left from it. The second read then replaces the twenty lines by a single one.
    if (!before.isEmpty()) {
        QCOMPARE(line.sim.Command(before), QString());
        line.Read("1", "03", "10", "20");
        QCOMPARE(Listing(f), QStringList{"Data:read failure"});
    }
    // Set after the reads: the dialog must take the slave and the start register from these fields
    // and not from the request that filled the list.
    f.manualPanel->readSlaveEdit->setText(slave);
    f.manualPanel->readStartEdit->setText(start);
    const bool shown = WithDialog(
        line, [&] { DoubleClickLine(f, row); },
        [&](WriteDialog& d) {
            QCOMPARE(Fields(d), fields);
            // Slave and register are already filled in, so the focus goes to the value, whereas
            // the blank dialog begins at the slave.
            QCOMPARE(Focus(d), QStringLiteral("valueEdit"));
            QCOMPARE(d.functionBox->currentText(), QStringLiteral("06"));
            QCOMPARE(Prompt(d), QStringLiteral("hidden"));
        });
    QVERIFY(shown);
    QCOMPARE(f.manualPanel->writeTarget.blank, false);
    QVERIFY(line.station.messages.isEmpty());
}

// The handler is called directly, since a real double-click would select the line it hits and the
// case could not arise.
void WriteDialogTest::noSelectedLine()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // The empty list before the first read.
    QVERIFY(!WithDialog(
        line, [&] { f.outputPanel->BlockListDoubleClicked(); }, [](WriteDialog&) {}));
    line.Read("1", "03", "0", "3");
    // The three lines stay in the list and only the selection goes, so this differs from the empty
    // list above: having lines is not enough to open the dialog.
    f.outputPanel->blockList->clearSelection();
    QVERIFY(!WithDialog(
        line, [&] { f.outputPanel->BlockListDoubleClicked(); }, [](WriteDialog&) {}));
    // Both refusals are silent, with neither a dialog nor a message.
    QVERIFY(line.station.messages.isEmpty());
}

void WriteDialogTest::doubleClickConversionError_data()
{
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");
    QTest::newRow("slave empty") << ""
                                 << "0"
                                 << "'' is not a valid integer value";
    QTest::newRow("slave beyond 32 bits") << "99999999999"
                                          << "0"
                                          << "'99999999999' is not a valid integer value";
    QTest::newRow("start empty") << "1"
                                 << ""
                                 << "'' is not a valid integer value";
    // 4294967296 is 2^32, one more than the largest number that 32 bits can hold, so this row sits
    // right at the limit while the slave's row is far beyond it.
    QTest::newRow("start beyond 32 bits") << "1"
                                          << "4294967296"
                                          << "'4294967296' is not a valid integer value";
}

void WriteDialogTest::doubleClickConversionError()
{
    QFETCH(QString, slave);
    QFETCH(QString, start);
    QFETCH(QString, message);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // The read needs valid fields to produce a line to double-click; they are spoiled only
    // afterwards, so the error comes from the double-click and not from the read.
    line.Read("1", "03", "0", "3");
    f.manualPanel->readSlaveEdit->setText(slave);
    f.manualPanel->readStartEdit->setText(start);
    QVERIFY(!WithDialog(
        line, [&] { DoubleClickLine(f, 1); }, [](WriteDialog&) {}));
    // Exactly one message is expected: the first field that fails to convert ends the attempt
    // before a dialog is created.
    QCOMPARE(line.station.TakeMessages(), QStringList{message});
}

void WriteDialogTest::checks_data()
{
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("prompt");
    // The field focused after a refusal; a write leaves the focus where it was.
    QTest::addColumn<QString>("focus");

    // The prompts as Prompt() renders them, with the colour, so each row checks the text and the
    // colour in one comparison.
    const QString slave = "Modbus address error Please input 1 ~ 247 (red)";
    const QString reg = "Register address error,Please input 1 ~ 250 (red)";
    const QString value = "Input data error,Please input 0~65535 (red)";
    const QString written = "Write Successful (green)";
    // All three fields are empty and only the slave is reported: the checks stop at the first
    // failure and put the focus on its field.
    QTest::newRow("fresh empty dialog") << ""
                                        << ""
                                        << ""
                                        << "Modbus addres cannot be empty (red)"
                                        << "slaveEdit";
    // The limits are tested in pairs on either side: 0 and 1, then 247 and 248 for the slave; 250
    // and 251 for the register; 65535 and 65536 for the value.
    QTest::newRow("slave 0") << "0"
                             << "5"
                             << "1" << slave << "slaveEdit";
    QTest::newRow("slave 1") << "1"
                             << "5"
                             << "1" << written << "writeButton";
    QTest::newRow("slave 247") << "247"
                               << "5"
                               << "1" << written << "writeButton";
    QTest::newRow("slave 248") << "248"
                               << "5"
                               << "1" << slave << "slaveEdit";
    // A minus sign can't be typed, but a pasted one reaches the check, where -1 converts without
    // error and then fails the range.
    QTest::newRow("slave negative") << "-1"
                                    << "5"
                                    << "1" << slave << "slaveEdit";
    QTest::newRow("register empty") << "1"
                                    << ""
                                    << "1"
                                    << "Register address cannot be empty (red)"
                                    << "registerEdit";
    // Register 0 is the lowest one written; -1 is refused further down.
    QTest::newRow("register 0") << "1"
                                << "0"
                                << "9" << written << "writeButton";
    QTest::newRow("register 250") << "1"
                                  << "250"
                                  << "9" << written << "writeButton";
    QTest::newRow("register 251") << "1"
                                  << "251"
                                  << "9" << reg << "registerEdit";
    QTest::newRow("register negative") << "1"
                                       << "-1"
                                       << "9" << reg << "registerEdit";
    QTest::newRow("value empty") << "1"
                                 << "5"
                                 << ""
                                 << "Input data cannot be empty (red)"
                                 << "valueEdit";
    QTest::newRow("value 0") << "1"
                             << "5"
                             << "0" << written << "writeButton";
    QTest::newRow("value 65535") << "1"
                                 << "5"
                                 << "65535" << written << "writeButton";
    QTest::newRow("value 65536") << "1"
                                 << "5"
                                 << "65536" << value << "valueEdit";
    // A pasted negative value passes the checks; the library refuses to write it.
    QTest::newRow("value negative") << "1"
                                    << "5"
                                    << "-1"
                                    << "Write failure (red)"
                                    << "writeButton";
    // All three fields are out of range, and the slave alone is reported.
    QTest::newRow("slave reported first") << "0"
                                          << "251"
                                          << "65536" << slave << "slaveEdit";
    // The value is empty, yet the register's range comes first. So the fields are checked one
    // after another, each for empty and then for range, and not all of them for empty beforehand.
    QTest::newRow("register before value") << "1"
                                           << "251"
                                           << "" << reg << "registerEdit";
}

void WriteDialogTest::checks()
{
    QFETCH(QString, slave);
    QFETCH(QString, reg);
    QFETCH(QString, value);
    QFETCH(QString, prompt);
    QFETCH(QString, focus);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            Write(d, slave, reg, value);
            QCOMPARE(Prompt(d), prompt);
            QCOMPARE(Focus(d), focus);
            // The dialog stays open after a refusal and after a success alike, so the operator can
            // correct the input or write again.
            QVERIFY(d.isVisible());
        }));
    QVERIFY(line.station.messages.isEmpty());
    // The expected prompt decides which branch applies. The startsWith leaves out the colour at
    // its end.
    if (prompt.startsWith("Write Successful")) {
        QCOMPARE(Writes(line),
                 QStringList{QStringLiteral("slave=%1 fn=06 addr=%2 value=%3 ok").arg(slave, reg, value)});
        QCOMPARE(HoldingOf(f, slave.toInt(), reg.toInt()), value.toInt());
        // A successful write also leaves its slave, register and value in writeTarget. They are
        // joined to one text, so a single comparison shows all three when it fails.
        QCOMPARE(QStringLiteral("%1 %2 %3")
                     .arg(f.manualPanel->writeTarget.slave)
                     .arg(f.manualPanel->writeTarget.reg)
                     .arg(f.manualPanel->writeTarget.value),
                 QStringLiteral("%1 %2 %3").arg(slave, reg, value));
    } else {
        // This covers the refused fields and also the pasted value -1, which passes the checks but
        // still sends no request.
        QCOMPARE(Writes(line), QStringList{});
    }
}

void WriteDialogTest::conversionError_data()
{
    // The field's object name serves both as the row's name and as the key for findChild.
    QTest::addColumn<QString>("field");
    for (const char* field : {"slaveEdit", "registerEdit", "valueEdit"})
        QTest::newRow(field) << field;
}

// A number beyond 32 bits is the window's conversion error, in a message box; nothing
// is written and the dialog stays open.
void WriteDialogTest::conversionError()
{
    QFETCH(QString, field);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            // All three fields get valid input first and one is then overwritten, so the error can
            // only come from the field under test.
            d.slaveEdit->setText("1");
            d.registerEdit->setText("5");
            d.valueEdit->setText("7");
            d.findChild<QLineEdit*>(field)->setText("99999999999");
            // A plain click without a wait is enough, as the conversion fails before any write is
            // started.
            d.writeButton->click();
            QCOMPARE(line.station.TakeMessages(), QStringList{"'99999999999' is not a valid integer value"});
            // The two kinds of error stay apart: a number that can't be converted goes to the
            // message box and leaves the prompt hidden, one out of range goes to the prompt.
            QCOMPARE(Prompt(d), QStringLiteral("hidden"));
            QVERIFY(d.isVisible());
        }));
    QCOMPARE(Writes(line), QStringList{});
}

// From a listed line to the device: the value read is changed and written, twice.
void WriteDialogTest::writeSeenInTheSimulator()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    line.Read("1", "03", "20", "10");
    // Called only to empty the list of requests, so that the comparison at the end begins after
    // this read.
    line.Requests();
    QVERIFY(WithDialog(
        line, [&] { DoubleClickLine(f, 3); },
        [&](WriteDialog& d) {
            QCOMPARE(Fields(d), QStringLiteral("1 23 %1").arg(Holding(23)));
            // With the old value selected, the typed digits replace it; otherwise they would be
            // added to it. Typing also takes the new value through the key filter, which setText
            // goes around.
            d.valueEdit->selectAll();
            QTest::keyClicks(d.valueEdit, "4321");
            Press(d);
            QCOMPARE(Prompt(d), QStringLiteral("Write Successful (green)"));
            QCOMPARE(HoldingOf(f, 1, 23), 4321);
            // The dialog stays open for the next write.
            d.valueEdit->setText("0");
            Press(d);
            QCOMPARE(Prompt(d), QStringLiteral("Write Successful (green)"));
            QCOMPARE(HoldingOf(f, 1, 23), 0);
        }));
    // Both writes arrived once each and in order. The two reads made between them to check the
    // register are filtered out.
    QCOMPARE(Writes(line), QStringList({"slave=1 fn=06 addr=23 value=4321 ok", "slave=1 fn=06 addr=23 value=0 ok"}));
    QVERIFY(line.station.messages.isEmpty());
    // Nothing of a write goes to the event log.
    QCOMPARE(f.outputPanel->log->LineCount(), 10);
}

void WriteDialogTest::refusedWrite_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");
    // A size of 5 serves registers 0 to 4, so register 5 is the first one outside. Modbus answers
    // that with exception 2, illegal data address, and a failing device with exception 4.
    QTest::newRow("register not served") << "map holding size 5"
                                         << "exception 2";
    QTest::newRow("device failure") << "fault exception 4"
                                    << "exception 4";
    QTest::newRow("no reply") << "fault noreply"
                              << "noreply";
    // No fault is set here; the empty string makes the test address slave 9 instead of 1.
    // `outcome` is how the simulator's log line for the write ends.
    QTest::newRow("no such slave") << ""
                                   << "ignored";
}

// A refused write reports "Write failure"; the dialog stays open and the next write,
// once the device answers, succeeds.
void WriteDialogTest::refusedWrite()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // Command returns an empty string when the simulator accepts the command, so a mistyped fault
    // fails here and not later as a puzzling prompt.
    if (!fault.isEmpty())
        QCOMPARE(line.sim.Command(fault), QString());
    const QString slave = fault.isEmpty() ? "9" : "1";
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            Write(d, slave, "5", "77");
            QCOMPARE(Prompt(d), QStringLiteral("Write failure (red)"));
            // The fields were in order, so none of them takes the focus, unlike after a failed
            // check.
            QCOMPARE(Focus(d), QStringLiteral("writeButton"));
            // Write has waited for the first write to end, so lifting the fault now can't change
            // its outcome. Both settings are restored whatever the row had set; 65536 registers
            // cover every 16-bit address.
            QCOMPARE(line.sim.Command("fault none"), QString());
            QCOMPARE(line.sim.Command("map holding size 65536"), QString());
            Write(d, "1", "5", "78");
            QCOMPARE(Prompt(d), QStringLiteral("Write Successful (green)"));
        }));
    // The refused write is in the log as well: it did reach the line, and the prompt told of the
    // device's answer or silence and not of a check in the dialog.
    QCOMPARE(Writes(line),
             QStringList({QStringLiteral("slave=%1 fn=06 addr=5 value=77 %2").arg(slave, outcome),
                          "slave=1 fn=06 addr=5 value=78 ok"}));
}

// The dialog does not look at the port; the library's answer decides.
void WriteDialogTest::writeWithThePortClosed()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(line.FailReopen());
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            Write(d, "1", "5", "7");
            QCOMPARE(Prompt(d), QStringLiteral("Write failure (red)"));
        }));
    // The prompt is the same as for a refusing device; only the empty log shows that nothing was
    // sent.
    QCOMPARE(Writes(line), QStringList{});
}

void WriteDialogTest::promptHiddenByAClick_data()
{
    QTest::addColumn<QString>("field");
    for (const char* field : {"slaveEdit", "registerEdit", "valueEdit"})
        QTest::newRow(field) << field;
}

void WriteDialogTest::promptHiddenByAClick()
{
    QFETCH(QString, field);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            // The fields are empty, so the press brings up a prompt at once, without any write to
            // wait for.
            d.writeButton->click();
            QCOMPARE(Prompt(d), QStringLiteral("Modbus addres cannot be empty (red)"));
            // Moving the focus with the keyboard leaves the prompt.
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            // The receiver is asked for again at each key because the focus moves with every Tab.
            QTest::keyClick(d.focusWidget(), Qt::Key_Backtab);
            // Puts the focus on the field under test itself, wherever the Tabs ended, and so shows
            // that gaining the focus is not what hides the prompt.
            d.findChild<QLineEdit*>(field)->setFocus(Qt::TabFocusReason);
            QCOMPARE(Prompt(d), QStringLiteral("Modbus addres cannot be empty (red)"));
            // A right click opens the field's menu; it is no click into the field.
            QTest::mousePress(d.findChild<QLineEdit*>(field), Qt::RightButton);
            QTest::mouseRelease(d.findChild<QLineEdit*>(field), Qt::RightButton);
            QCOMPARE(Prompt(d), QStringLiteral("Modbus addres cannot be empty (red)"));
            // The left button on the same field is the one step that hides it; the keyboard and
            // the right button above had no effect.
            QTest::mouseClick(d.findChild<QLineEdit*>(field), Qt::LeftButton);
            QCOMPARE(Prompt(d), QStringLiteral("hidden"));
            // The next message shows it again.
            d.writeButton->click();
            QCOMPARE(Prompt(d), QStringLiteral("Modbus addres cannot be empty (red)"));
        }));
}

void WriteDialogTest::keyFilters_data()
{
    // The helper has to supply the columns `field`, `typed` and `text` that keyFilters fetches,
    // for each of the three names given.
    DigitFilterRows({"slaveEdit", "registerEdit", "valueEdit"});
}

void WriteDialogTest::keyFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            auto* edit = d.findChild<QLineEdit*>(field);
            // The keys are typed and not set as text, since setText would go around the filter
            // being tested.
            Type(edit, typed);
            QCOMPARE(edit->text(), text);
            // The function code swallows every key.
            QTest::keyClicks(d.functionBox, "4x");
            QCOMPARE(d.functionBox->currentText(), QStringLiteral("06"));
        }));
}

// "Cancel" and the close box close the dialog; the next opening starts afresh.
void WriteDialogTest::eachOpeningIsFresh()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            // Leaves a register and, through the empty slave, a visible prompt behind, the two
            // things the next opening must not show.
            d.registerEdit->setText("5");
            d.writeButton->click();
            QVERIFY(d.promptLabel->isVisible());
            d.cancelButton->click();
            QVERIFY(!d.isVisible());
        }));
    line.Read("1", "03", "0", "2");
    QVERIFY(WithDialog(
        line, [&] { DoubleClickLine(f, 1); },
        [&](WriteDialog& d) {
            QCOMPARE(Prompt(d), QStringLiteral("hidden"));
            // Row 1 of a read from register 0 gives register 1; the 5 typed before the cancel is
            // gone.
            QCOMPARE(Fields(d), QStringLiteral("1 1 %1").arg(Holding(1)));
            d.close();
            QVERIFY(!d.isVisible());
        }));
    // Comes after a prefilled opening on purpose: the target of that double-click must not show up
    // in the blank dialog.
    QVERIFY(WithDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) { QCOMPARE(Fields(d), QStringLiteral("  ")); }));
    // The seam recorded three titles, one for each opening, while no dialog is left among the main
    // window's children.
    QCOMPARE(line.station.dialogs, QStringList({"Updata", "Updata", "Updata"}));
    QVERIFY(f.findChildren<WriteDialog*>().isEmpty());
}

QTEST_MAIN(WriteDialogTest)
#include "WriteDialog_test.moc"
