// "User-defined read": the checks of its fields with their messages and focus, the
// listing of the registers read in blockList and the event log, ReadValues, and the
// failures, against the slave simulator.
#include "base/StationError.h"
#include "manual/BlockRequest.h"
#include "polling/LogColours.h"
#include "tests/support/UserRead.h"
#include "window/LogView.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Flattens the log to its texts, oldest first and without colours, so that a test can compare the
// whole log before and after a read with one QCOMPARE.
QStringList LogLines(const MainWindow& f)
{
    QStringList lines;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i)
        lines.append(f.outputPanel->log->Line(i));
    return lines;
}

// Stops at the first line of another colour. An empty log also gives true, so listing() compares
// the log's texts before it relies on this.
bool AllBlack(const MainWindow& f)
{
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i)
        if (f.outputPanel->log->LineColour(i) != LogColour::Black)
            return false;
    return true;
}

// ReadValues before a read, with position k holding 50000 + k.
std::array<quint16, 248> Marked()
{
    // The marks run from 50000 to 50247 and fit in 16 bits. Each position has its own number, so a
    // value that was overwritten, shifted or zeroed shows up in a comparison.
    std::array<quint16, 248> values{};
    for (int k = 0; k < 248; ++k)
        values[k] = quint16(50000 + k);
    return values;
}

// The text is quoted as typed, so an empty field gives "'' is not a valid integer value". The
// expected messages in checks_data() depend on this exact wording.
QString ConversionError(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

// Each test that needs a window builds its own UserRead, so no list, log or register value passes
// from one row to the next. The slots ending in _data supply the rows for the slot of the same
// name.
class BlockReadTest : public QObject {
    Q_OBJECT
private slots:
    void checks_data();
    void request();
    // Shares the table of checks(), so the bare decision and the window are held to the same
    // cases. A row added to checks_data() is run by both.
    void request_data() { checks_data(); }
    void checks();
    void listing_data();
    void listing();
    void shorterReadKeepsTheRest();
    void failures_data();
    void failures();
    void refusedBeforeTheChecks_data();
    void refusedBeforeTheChecks();
    void readAfterTheRun();
    void keyFilters_data();
    void keyFilters();
    void dailyClearKeepsReadValues();
};

// Each row gives slave, function, start and quantity in that order, then the outcome.
// CheckBlockRead() takes the function last, so the columns must not be handed to it in table
// order.
void BlockReadTest::checks_data()
{
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("quantity");
    // The message shown (empty: the read is made), and the field then focused.
    QTest::addColumn<QString>("message");
    // Holds an object name. "blockReadButton" marks the rows whose text fails conversion, since no
    // field takes the focus there; an accepted row leaves it empty.
    QTest::addColumn<QString>("focus");

    // The limits are tested at both edges: 0 and 248 are refused for slave and quantity, 1 and 247
    // pass. The start differs in that 0 is a valid address.
    const QString slaveRange = "Modbus address error,Please input 1 ~ 247";
    const QString startRange = "Register start addres error,Please input 0 ~ 247";
    const QString quantityRange = "Register quantity error, Please input 1 ~ 247";
    const QString function = "Function code is 3 or 4";
    QTest::newRow("slave empty") << ""
                                 << "03"
                                 << "0"
                                 << "20"
                                 << "Modbus addres cannot be empty"
                                 << "readSlaveEdit";
    QTest::newRow("slave 0") << "0"
                             << "03"
                             << "0"
                             << "20" << slaveRange << "readSlaveEdit";
    QTest::newRow("slave 1") << "1"
                             << "03"
                             << "0"
                             << "20"
                             << ""
                             << "";
    QTest::newRow("slave 247") << "247"
                               << "03"
                               << "0"
                               << "20"
                               << ""
                               << "";
    QTest::newRow("slave 248") << "248"
                               << "03"
                               << "0"
                               << "20" << slaveRange << "readSlaveEdit";
    QTest::newRow("slave negative (pasted)") << "-1"
                                             << "03"
                                             << "0"
                                             << "20" << slaveRange << "readSlaveEdit";
    QTest::newRow("start empty") << "1"
                                 << "03"
                                 << ""
                                 << "20"
                                 << "Register start addres cannot be empty"
                                 << "readStartEdit";
    QTest::newRow("start 0") << "1"
                             << "03"
                             << "0"
                             << "1"
                             << ""
                             << "";
    // Start and quantity are bounded separately, not by their sum: this row reads registers 247 to
    // 266 and is accepted.
    QTest::newRow("start 247") << "1"
                               << "03"
                               << "247"
                               << "20"
                               << ""
                               << "";
    QTest::newRow("start 248") << "1"
                               << "03"
                               << "248"
                               << "20" << startRange << "readStartEdit";
    QTest::newRow("start negative (pasted)") << "1"
                                             << "03"
                                             << "-1"
                                             << "20" << startRange << "readStartEdit";
    QTest::newRow("quantity empty") << "1"
                                    << "03"
                                    << "0"
                                    << ""
                                    << "Register quantity cannot be empty"
                                    << "readQuantityEdit";
    QTest::newRow("quantity 0") << "1"
                                << "03"
                                << "0"
                                << "0" << quantityRange << "readQuantityEdit";
    QTest::newRow("quantity 1") << "1"
                                << "03"
                                << "0"
                                << "1"
                                << ""
                                << "";
    QTest::newRow("quantity 247") << "1"
                                  << "03"
                                  << "0"
                                  << "247"
                                  << ""
                                  << "";
    QTest::newRow("quantity 248") << "1"
                                  << "03"
                                  << "0"
                                  << "248" << quantityRange << "readQuantityEdit";
    // All four fields are wrong here. With the next two rows it fixes the order of the checks:
    // slave, start, quantity, then function. Each row corrects the field reported before it, so
    // the next one in line has to speak.
    QTest::newRow("first failing field wins") << "0"
                                              << "9"
                                              << "248"
                                              << "0" << slaveRange << "readSlaveEdit";
    QTest::newRow("start before quantity") << "1"
                                           << "9"
                                           << "248"
                                           << "0" << startRange << "readStartEdit";
    QTest::newRow("fields before the function") << "1"
                                                << "9"
                                                << "0"
                                                << "0" << quantityRange << "readQuantityEdit";
    QTest::newRow("function 04") << "1"
                                 << "04"
                                 << "0"
                                 << "20"
                                 << ""
                                 << "";
    QTest::newRow("function typed 3") << "1"
                                      << "3"
                                      << "0"
                                      << "20"
                                      << ""
                                      << "";
    QTest::newRow("function typed 4") << "1"
                                      << "4"
                                      << "0"
                                      << "20"
                                      << ""
                                      << "";
    QTest::newRow("function 6") << "1"
                                << "06"
                                << "0"
                                << "20" << function << "readFunctionBox";
    QTest::newRow("function 0") << "1"
                                << "0"
                                << "0"
                                << "20" << function << "readFunctionBox";
    // Texts that are no number fail their conversion; the focus stays where it was.
    QTest::newRow("function no number") << "1"
                                        << "03h"
                                        << "0"
                                        << "20" << ConversionError("03h") << "blockReadButton";
    // An empty function code has no "cannot be empty" message of its own, unlike the three number
    // fields; it fails as a conversion of the empty text.
    QTest::newRow("function empty") << "1"
                                    << ""
                                    << "0"
                                    << "20" << ConversionError("") << "blockReadButton";
    // A number too large for 32 bits is a conversion failure and not a range error, so the message
    // quotes the text instead of naming 1 ~ 247.
    QTest::newRow("slave beyond 32 bits") << "99999999999"
                                          << "03"
                                          << "0"
                                          << "20" << ConversionError("99999999999") << "blockReadButton";
    // One more than 2147483647, the largest signed 32-bit value, so this is the smallest positive
    // number that fails to convert.
    QTest::newRow("quantity beyond 32 bits") << "1"
                                             << "03"
                                             << "0"
                                             << "2147483648" << ConversionError("2147483648") << "blockReadButton";
    // The fields are converted one at a time as they are checked. Slave 0 is refused before the
    // start text is converted, so its overflow goes unreported. Converting all the fields first
    // would change the message of this row.
    QTest::newRow("conversion after an earlier refusal") << "0"
                                                         << "03"
                                                         << "99999999999"
                                                         << "20" << slaveRange << "readSlaveEdit";
}

// The decision alone, without a window.
void BlockReadTest::request()
{
    QFETCH(QString, slave);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // CheckBlockRead() answers in two ways: a refusal comes back in the BlockRequest with its
    // message and field, while a text that is no number is thrown as a StationError. Both paths
    // are compared with the same row.
    try {
        const BlockRequest r = CheckBlockRead(slave, start, quantity, function);
        QCOMPARE(r.message, message);
        // Indexed by the value of r.refused, so the names must stay in the order of that
        // enumeration, with the empty name at 0 for a request that is accepted.
        const QString refused[] = {"", "readSlaveEdit", "readStartEdit", "readQuantityEdit", "readFunctionBox"};
        QCOMPARE(refused[int(r.refused)], focus);
        // An accepted request must carry the numbers typed. The function is compared as a number,
        // since "03" becomes 3; the other three are compared as text, so accepted rows must write
        // them without leading zeros. The row "slave 247" gives "247 0 20 3" on both sides.
        if (message.isEmpty())
            QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(r.slave).arg(r.start).arg(r.quantity).arg(r.function),
                     QStringLiteral("%1 %2 %3 %4").arg(slave, start, quantity).arg(function.toInt()));
    } catch (const StationError& error) {
        // A row that expects a refusal but throws fails here, by its message or by the focus it
        // names.
        QCOMPARE(error.Message(), message);
        QCOMPARE(focus, QStringLiteral("blockReadButton"));
    }
}

// The same cases on the window: a refusal shows its message, focuses its field and
// sends nothing; what was listed, logged and read before stays.
void BlockReadTest::checks()
{
    QFETCH(QString, slave);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // A good read first, so that the list and the log hold two lines each. Without them, a refusal
    // that wrongly cleared either one would go unnoticed.
    line.Read("1", "03", "10", "2");
    // The marks are set after the first read, because that read stores its own registers in
    // positions 0 and 1.
    f.station.BlockValues() = Marked();
    const QStringList listed = Listing(f);
    const QStringList logged = LogLines(f);
    // Takes the requests of the first read off the record, so that the later calls report only
    // what the read under test sends.
    line.Requests();

    line.Read(slave, function, start, quantity);
    if (message.isEmpty()) {
        QVERIFY(line.station.messages.isEmpty());
        const QStringList requests = line.Requests();
        QVERIFY(!requests.isEmpty());
        // The simulator writes the function with two digits, while the operator may type "3" or
        // "03"; the last digit decides which is expected.
        const QString fn = function.endsWith('3') ? "03" : "04";
        // The space after the address keeps 24 from matching 247. The count is left out because a
        // quantity of 247 goes out as two requests; the number of listed lines covers it instead.
        QVERIFY2(requests.first().startsWith(QStringLiteral("slave=%1 fn=%2 addr=%3 ").arg(slave, fn, start)),
                 qPrintable(requests.first()));
        QCOMPARE(f.outputPanel->blockList->count(), quantity.toInt());
        // Accepted rows end here. What follows holds for refusals, where nothing may have changed.
        return;
    }
    QCOMPARE(line.station.TakeMessages(), QStringList{message});
    // focusWidget() is null when no child has had the focus, and the next line dereferences it.
    QVERIFY(f.focusWidget());
    QCOMPARE(f.focusWidget()->objectName(), focus);
    QCOMPARE(line.Requests(), QStringList{});
    QCOMPARE(Listing(f), listed);
    QCOMPARE(LogLines(f), logged);
    QVERIFY(f.station.BlockValues() == Marked());
}

void BlockReadTest::listing_data()
{
    // The function is kept as text because "04" and "4" are different inputs that must lead to the
    // same request.
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("20 holding registers") << "03" << 0 << 20 << QStringList{"slave=1 fn=03 addr=0 count=20 ok"};
    QTest::newRow("247 from 0, in two requests")
        << "03" << 0 << 247 << QStringList{"slave=1 fn=03 addr=0 count=125 ok", "slave=1 fn=03 addr=125 count=122 ok"};
    // A Modbus read carries at most 125 registers, so 247 are split into 125 and 122. The second
    // request starts at 247 + 125 = 372 and ends at register 493, the highest address that the
    // field limits allow.
    QTest::newRow("247 from 247") << "03" << 247 << 247
                                  << QStringList{"slave=1 fn=03 addr=247 count=125 ok",
                                                 "slave=1 fn=03 addr=372 count=122 ok"};
    QTest::newRow("0xFFFF") << "03" << 7 << 1 << QStringList{"slave=1 fn=03 addr=7 count=1 ok"};
    QTest::newRow("input registers, item 04") << "04" << 3 << 5 << QStringList{"slave=1 fn=04 addr=3 count=5 ok"};
    QTest::newRow("input registers, typed 4") << "4" << 3 << 5 << QStringList{"slave=1 fn=04 addr=3 count=5 ok"};
}

void BlockReadTest::listing()
{
    QFETCH(QString, function);
    QFETCH(int, start);
    QFETCH(int, quantity);
    QFETCH(QStringList, requests);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    f.station.BlockValues() = Marked();
    // A line already in the log shows that a read adds to the log, whereas it replaces the content
    // of blockList.
    f.station.Log().Plain("before");
    // Must be connected before the read. Selecting just the last line once the list is full would
    // give a single signal instead of one per register.
    QSignalSpy selected(f.outputPanel->blockList, &QListWidget::currentRowChanged);
    line.Read("1", function, QString::number(start), QString::number(quantity));
    QVERIFY(line.station.messages.isEmpty());
    QCOMPARE(line.Requests(), requests);

    QStringList expected;
    const bool input = function.endsWith('4');
    for (int k = 0; k < quantity; ++k) {
        const quint16 value = input ? Input(start + k) : Holding(start + k);
        // The label is padded to 26 characters so that the values line up. "Register address 100:
        // " has 22 characters and gets four more spaces before its value.
        expected.append(QStringLiteral("Register address %1: ").arg(start + k).leftJustified(26)
                        + QString::number(value));
        // Values are stored by their offset in the read and not by register address: with start
        // 247, register 247 lands in position 0.
        QCOMPARE(f.station.BlockValues()[k], value);
    }
    QCOMPARE(Listing(f), expected);
    // The positions from q on keep what they held.
    for (int k = quantity; k < 248; ++k)
        QCOMPARE(f.station.BlockValues()[k], quint16(50000 + k));
    // Each line was selected as it came; the newest is the selected one.
    QCOMPARE(selected.count(), quantity);
    // The first argument of currentRowChanged is the new row, so the rows must come as 0, 1, 2 and
    // so on, without a jump back or a repeat.
    for (int k = 0; k < quantity; ++k)
        QCOMPARE(selected.at(k).first().toInt(), k);
    // Comparing the whole selection also shows that the earlier lines lost theirs.
    QCOMPARE(f.outputPanel->blockList->selectedItems(),
             QList<QListWidgetItem*>{f.outputPanel->blockList->item(quantity - 1)});
    // The same lines in black in the log, after what it held, without a time stamp.
    QCOMPARE(LogLines(f), QStringList{"before"} + expected);
    // Covers "before" as well, which Plain() wrote in black.
    QVERIFY(AllBlack(f));
}

// Two reads of different length: the second one overwrites only as many positions as it has
// registers.
void BlockReadTest::shorterReadKeepsTheRest()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    line.Read("1", "03", "0", "20");
    line.Read("1", "03", "100", "5");
    QVERIFY(line.station.messages.isEmpty());
    // Positions 0 to 4 hold registers 100 to 104 of the second read; positions 5 to 19 still hold
    // registers 5 to 19 of the first.
    for (int k = 0; k < 20; ++k)
        QCOMPARE(f.station.BlockValues()[k], Holding(k < 5 ? 100 + k : k));
    // The list starts afresh with each read and holds the five new lines, while the log keeps both
    // reads: 20 + 5 = 25 lines.
    QCOMPARE(Listing(f).size(), 5);
    QCOMPARE(Listing(f).first(), QStringLiteral("Register address 100:     1300"));
    QCOMPARE(f.outputPanel->log->LineCount(), 25);
}

void BlockReadTest::failures_data()
{
    // A command for the simulator, given just before the read under test. An empty one sends
    // nothing, for the row where the slave address alone causes the failure.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("quantity");
    // The requests the simulator saw, each shown by its outcome.
    QTest::addColumn<QStringList>("requests");
    // The reason the log gives, in maroon.
    QTest::addColumn<QString>("reason");
    QTest::newRow("no reply") << "fault noreply"
                              << "1"
                              << "20" << QStringList{"slave=1 fn=03 addr=0 count=20 noreply"} << "no answer";
    // The simulator ignores a request for a slave it does not have, so to the window this is the
    // same silence as "fault noreply".
    QTest::newRow("no such slave") << ""
                                   << "9"
                                   << "20" << QStringList{"slave=9 fn=03 addr=0 count=20 ignored"} << "no answer";
    QTest::newRow("quantity not served") << "map holding size 10"
                                         << "1"
                                         << "20" << QStringList{"slave=1 fn=03 addr=0 count=20 exception 2"}
                                         << "exception 2 (illegal data address)";
    QTest::newRow("exception") << "fault exception 4"
                               << "1"
                               << "20" << QStringList{"slave=1 fn=03 addr=0 count=20 exception 4"}
                               << "exception 4 (server device failure)";
    // The simulator did serve the request and records "ok"; the failure arises when the damaged
    // reply is received.
    QTest::newRow("bad CRC") << "fault badcrc"
                             << "1"
                             << "20" << QStringList{"slave=1 fn=03 addr=0 count=20 ok badcrc"} << "CRC error";
    // Registers 0 to 124 lie within the 200 served, registers 125 to 246 do not. The first half
    // has arrived when the second fails, and it must be dropped: failures() expects neither a
    // listed value nor a changed position.
    QTest::newRow("second request of a split read")
        << "map holding size 200"
        << "1"
        << "247" << QStringList{"slave=1 fn=03 addr=0 count=125 ok", "slave=1 fn=03 addr=125 count=122 exception 2"}
        << "exception 2 (illegal data address)";
}

void BlockReadTest::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, slave);
    QFETCH(QString, quantity);
    QFETCH(QStringList, requests);
    QFETCH(QString, reason);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // Puts three lines in the list and in the log, which is why the failure's own log lines start
    // at index 3.
    line.Read("1", "03", "40", "3");
    f.station.BlockValues() = Marked();
    line.Requests();
    // Command() returns an error text, empty when the simulator accepted the command. The fault is
    // set only now so that it cannot spoil the read above.
    if (!fault.isEmpty())
        QCOMPARE(line.sim.Command(fault), QString());

    line.Read(slave, "03", "0", quantity);
    QVERIFY(line.station.messages.isEmpty());
    // The full list of requests also shows that a failed one is not sent again: "no reply" expects
    // a single request.
    QCOMPARE(line.Requests(), requests);
    // The failure text replaces the three lines of the earlier read, so old values cannot be taken
    // for new ones.
    QCOMPARE(Listing(f), QStringList{"Data:read failure"});
    QCOMPARE(f.outputPanel->blockList->currentRow(), 0);
    QVERIFY(f.outputPanel->blockList->item(0)->isSelected());
    // The list's text in black, then once per read the reason: a stamp, a maroon line.
    QCOMPARE(f.outputPanel->log->LineCount(), 6);
    QCOMPARE(f.outputPanel->log->Line(3), QStringLiteral("Data:read failure"));
    QCOMPARE(f.outputPanel->log->LineColour(3), LogColour::Black);
    QVERIFY(f.outputPanel->log->Line(4).startsWith(QStringLiteral("  [")));
    QCOMPARE(f.outputPanel->log->LineColour(4), LogColour::Black);
    QCOMPARE(f.outputPanel->log->Line(5), reason);
    QCOMPARE(f.outputPanel->log->LineColour(5), LogColour::Maroon);
    // A failed read leaves every stored position as it was, including those that the first half of
    // a split read could have filled.
    QVERIFY(f.station.BlockValues() == Marked());
}

void BlockReadTest::refusedBeforeTheChecks_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("port not opened") << "open failed"
                                     << "Plese Open serial port";
    QTest::newRow("a run in progress") << "running"
                                       << "Plese read after stop running";
    // Only the run's timer is started here, without the Start button, to show that an active timer
    // is enough for a refusal.
    QTest::newRow("runTick on") << "timer"
                                << "Plese read after stop running";
    // The field checks come after: an empty slave address is not reported.
}

void BlockReadTest::refusedBeforeTheChecks()
{
    QFETCH(QString, state);
    QFETCH(QString, message);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    if (state == "running") {
        // Start disables the button for the run; the handler itself refuses too.
        f.modePanel->localReadButton->click();
        WaitForLine(f);
        f.runPanel->startButton->click();
        // Confirms the starting state. With the button disabled a click would do nothing, so the
        // handler is called directly further down.
        QVERIFY(f.station.Running() && f.station.Run().Tick().isActive()
                && !f.manualPanel->blockReadButton->isEnabled());
    } else if (state == "timer") {
        f.station.Run().Tick().start();
    } else {
        QVERIFY(line.FailReopen());
    }
    line.Requests();
    // An empty slave field would bring up "Modbus addres cannot be empty" if the fields were
    // checked first, so the expected message proves the order.
    f.manualPanel->readSlaveEdit->clear();
    // A failed open has logged its reason; the refusal adds nothing.
    const int logged = f.outputPanel->log->LineCount();
    f.manualPanel->BlockReadClicked();
    QCOMPARE(line.station.TakeMessages(), QStringList{message});
    QCOMPARE(line.Requests(), QStringList{});
    QCOMPARE(f.outputPanel->blockList->count(), 0);
    QCOMPARE(f.outputPanel->log->LineCount(), logged);
    // Guards the comparison above: the failed open accounts for two lines, and the other two
    // states must not have logged anything yet.
    QCOMPARE(logged, state == "open failed" ? 2 : 0);
    // Ends the timer that two of the states leave on, before the window goes. Stopping a timer
    // that is not active does nothing.
    f.station.Run().Tick().stop();
}

// "Stop" gives the line back to the block read.
void BlockReadTest::readAfterTheRun()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    f.modePanel->localReadButton->click();
    WaitForLine(f);
    f.runPanel->startButton->click();
    QVERIFY(f.station.Run().Tick().isActive());
    f.runPanel->stopButton->click();
    QVERIFY(!f.station.Run().Tick().isActive());
    // Start had locked the read button; both manual buttons must be usable again before the mode
    // is changed back.
    QVERIFY(f.manualPanel->blockReadButton->isEnabled() && f.manualPanel->writeButton->isEnabled());
    // The run needed "Local read", so the user read mode has to be chosen again, and its change
    // waited for, before a block read.
    f.modePanel->userReadButton->click();
    WaitForLine(f);
    line.Read("1", "03", "0", "2");
    QVERIFY(line.station.messages.isEmpty());
    QCOMPARE(Listing(f).size(), 2);
}

void BlockReadTest::keyFilters_data()
{
    // The three number fields share the digit filter rows. The function box differs: it accepts
    // "4x" while typing, and such a text is refused only when the read is asked for.
    DigitFilterRows({"readSlaveEdit", "readStartEdit", "readQuantityEdit"});
    // The function code can be typed freely.
    QTest::newRow("readFunctionBox: no filter") << "readFunctionBox"
                                                << "4x"
                                                << "4x";
}

void BlockReadTest::keyFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // The field may be a plain line edit or a combo box, whose text is typed into the line edit
    // inside it. A wrong object name or a combo box that cannot be edited leaves edit null, which
    // the check below catches.
    QWidget* widget = f.findChild<QWidget*>(field);
    QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        edit = combo->lineEdit();
    QVERIFY(edit);
    // Removes any preset text, so that the result consists of the typed characters alone.
    edit->clear();
    Type(edit, typed);
    QCOMPARE(edit->text(), text);
}

// The daily clear empties what is shown but not what was read. Position 4, the last of the five
// registers, must still hold its value although its line has gone.
void BlockReadTest::dailyClearKeepsReadValues()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    line.Read("1", "03", "0", "5");
    f.station.OnDailyClear();
    QCOMPARE(f.outputPanel->blockList->count(), 0);
    QCOMPARE(f.station.BlockValues()[4], Holding(4));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(BlockReadTest)
#include "BlockRead_test.moc"
