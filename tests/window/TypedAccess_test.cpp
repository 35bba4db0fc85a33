// "User-defined read" in engineering terms: the listing's "Show as", coils and discrete
// inputs read, and the write dialog's types written, each seen in the simulator.
#include "tests/support/RegisterWords.h"
#include "tests/support/WriteDialogSteps.h"
#include "window/LogView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// QComboBox emits activated only for a user's pick, so setting the index in code must be followed
// by emitting it by hand, or whatever listens for a user's choice would not run. findText gives -1
// for a name not in the box, which clears the selection, so the names in the rows must match the
// box's entries exactly.
void ChooseShowAs(MainWindow& f, const QString& name)
{
    QComboBox* box = f.manualPanel->showAsBox;
    box->setCurrentIndex(box->findText(name));
    emit box->activated(box->currentIndex());
}

QStringList LogLines(const MainWindow& f)
{
    QStringList lines;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i)
        lines.append(f.outputPanel->log->Line(i));
    return lines;
}

// Pads the label to 26 characters so the values line up: "Register address 10: " is 21 long and
// gets 5 spaces. The expected lines hold this padding, so a change of column width in the listing
// has to be made here too.
QString Reg(int address)
{
    return QStringLiteral("Register address %1: ").arg(address).leftJustified(26);
}

// Holding registers `reg` onwards of slave 1 as the simulator holds them, read through
// the station's line.
QString HoldingWords(MainWindow& f, int reg, int count)
{
    std::vector<quint16> words;
    // One read per register, so checking a 64-bit value takes four reads, and each of them is a
    // request to the simulator.
    for (int k = 0; k < count; ++k)
        words.push_back(quint16(ReadThroughLine(f, 1, reg + k)));
    return WordsText(words);
}

// Coil `coil` of slave 1 as the simulator holds it; -1 when the read fails.
int Coil(MainWindow& f, int coil)
{
    // -2 means no answer yet and -1 a failed read, so the wait below ends on failure as well as on
    // success. After 10 seconds without an answer -2 is returned, which matches no expected "coil
    // 0" or "coil 1".
    int value = -2;
    f.station.Line().Run([coil](ModbusLine& line) { return line.ReadBits(1, 1, coil, 1); },
                         [&value](LineResult result) { value = result.Ok() ? int(result.values.front()) : -1; });
    QTest::qWaitFor([&value] { return value != -2; }, 10000);
    return value;
}

// Does for the write dialog's boxes what ChooseShowAs does for the listing's: sets the index, then
// emits the signal that a user's pick would.
void Choose(QComboBox* box, const QString& text)
{
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot of the same name ending in
// _data; QFETCH finds a column by its name, so the names must agree in both. Each run opens a
// UserRead of its own, so maps, faults and log lines do not carry over between rows.
class TypedAccessTest : public QObject {
    Q_OBJECT
private slots:
    void showAs_data();
    void showAs();
    void showAsAgainListsTheLastRead();
    void bits_data();
    void bits();
    void typedWrites_data();
    void typedWrites();
    void openedFromALine_data();
    void openedFromALine();
};

void TypedAccessTest::showAs_data()
{
    QTest::addColumn<QString>("showAs");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QStringList>("lines");
    const QString map = "holding 10 = 0xFF33 0x2000 0x47F1 0x0001";
    QTest::newRow("unsigned") << "unsigned" << map << "4"
                              << QStringList{Reg(10) + "65331", Reg(11) + "8192", Reg(12) + "18417", Reg(13) + "1"};
    // 0xFF33 is 65331, and 65331 - 65536 = -205; 0x2000 has its top bit clear and stays 8192.
    QTest::newRow("signed") << "signed" << map << "2" << QStringList{Reg(10) + "-205", Reg(11) + "8192"};
    QTest::newRow("hex") << "hex" << map << "1" << QStringList{Reg(10) + "0xFF33"};
    QTest::newRow("binary") << "binary" << map << "1" << QStringList{Reg(10) + "1111 1111 0011 0011"};
    // CDAB puts the low word first: 0x2000 0x47F1 is joined as 0x47F12000, the float 123456. Four
    // registers make two lines, labelled with each pair's first register, 10 and 12.
    QTest::newRow("f32 CDAB, pairs") << "f32 CDAB" << "holding 10 = 0x2000 0x47F1 0x0000 0x0000"
                                     << "4" << QStringList{Reg(10) + "123456", Reg(12) + "0"};
    // 0x075B 0xCD15 joins as 0x075BCD15 = 123456789. Register 12 is left without a partner and
    // gets a line saying so instead of being dropped.
    QTest::newRow("u32 ABCD, odd quantity") << "u32 ABCD" << "holding 10 = 0x075B 0xCD15 0x0001"
                                            << "3"
                                            << QStringList{Reg(10) + "123456789",
                                                           Reg(12) + "no second register for u32 ABCD"};
}

// The lines listed and logged in the form chosen; the read itself is today's.
void TypedAccessTest::showAs()
{
    QFETCH(QString, showAs);
    QFETCH(QString, map);
    QFETCH(QString, quantity);
    QFETCH(QStringList, lines);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(line.sim.SetMap(map));
    ChooseShowAs(f, showAs);
    line.Read("1", "03", "10", quantity);
    QVERIFY(line.station.messages.isEmpty());
    // The same for every row: the form chosen changes neither the function, the address nor the
    // count asked for.
    QCOMPARE(line.Requests(), QStringList{"slave=1 fn=03 addr=10 count=" + quantity + " ok"});
    QCOMPARE(Listing(f), lines);
    QCOMPARE(LogLines(f), lines);
    // The last line is the current one. Its row follows the lines, not the registers: four
    // registers shown as f32 give two lines, so row 1.
    QCOMPARE(f.outputPanel->blockList->currentRow(), lines.size() - 1);
}

// Another choice lists the last good read again: no request, nothing logged.
void TypedAccessTest::showAsAgainListsTheLastRead()
{
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(line.sim.SetMap("holding 0 = 0xFFFF 0xFFFE"));
    line.Read("1", "03", "0", "2");
    // Takes the read's own request out of the way, so that the empty list expected below speaks
    // only of the choices made after it.
    line.Requests();
    const int logged = f.outputPanel->log->LineCount();
    ChooseShowAs(f, "signed");
    QCOMPARE(Listing(f), (QStringList{Reg(0) + "-1", Reg(1) + "-2"}));
    // Both words become one number, 0xFFFFFFFE = -2, on a single line. Going back to unsigned
    // afterwards gives both registers again, which shows that the words read are kept and not just
    // their text.
    ChooseShowAs(f, "s32 ABCD");
    QCOMPARE(Listing(f), QStringList{Reg(0) + "-2"});
    ChooseShowAs(f, "unsigned");
    QCOMPARE(Listing(f), (QStringList{Reg(0) + "65535", Reg(1) + "65534"}));
    QCOMPARE(line.Requests(), QStringList{});
    QCOMPARE(f.outputPanel->log->LineCount(), logged);
    // A failed read's line stays whatever is chosen.
    QVERIFY(line.sim.SetFault("noreply"));
    // The same registers were read well before, so choosing hex here would bring back their old
    // values if the failed read did not replace them.
    line.Read("1", "03", "0", "2");
    ChooseShowAs(f, "hex");
    QCOMPARE(Listing(f), QStringList{"Data:read failure"});
}

void TypedAccessTest::bits_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("first");
    const auto coil = [](int a) { return QStringLiteral("Coil address %1: ").arg(a).leftJustified(26); };
    // This label is already 26 characters long with a one-digit address. Longer addresses run past
    // the column, since leftJustified does not cut unless told to.
    const auto input = [](int a) { return QStringLiteral("Discrete input address %1: ").arg(a).leftJustified(26); };
    QTest::newRow("coils") << "01" << "coil 3 = 1 0 1" << "3" << "3"
                           << QStringList{"slave=1 fn=01 addr=3 count=3 ok"}
                           << QStringList{coil(3) + "1", coil(4) + "0", coil(5) + "1"};
    // 2000 is the most bits Modbus allows in one read, so no split is expected. The function is
    // typed as "2" here and "01" above; both forms are accepted. Input 2 is not in the map and is
    // expected as 0.
    QTest::newRow("2000 discrete inputs in one request")
        << "2" << "discrete 0 = 1 1" << "0" << "2000" << QStringList{"slave=1 fn=02 addr=0 count=2000 ok"}
        << QStringList{input(0) + "1", input(1) + "1", input(2) + "0"};
}

void TypedAccessTest::bits()
{
    QFETCH(QString, function);
    QFETCH(QString, map);
    QFETCH(QString, start);
    QFETCH(QString, quantity);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, first);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(line.sim.SetMap(map));
    // A marker put in before the read; the last check finds it changed if bits were stored among
    // the register values.
    f.station.BlockValues()[0] = 4321;
    line.Read("1", function, start, quantity);
    QVERIFY(line.station.messages.isEmpty());
    QCOMPARE(line.Requests(), requests);
    const QStringList listed = Listing(f);
    QCOMPARE(listed.size(), quantity.toInt());
    // Only the first lines are spelled out, as 2000 would be too many; the count above and the
    // comparison with the log below cover the rest.
    QCOMPARE(listed.mid(0, first.size()), first);
    QCOMPARE(LogLines(f), listed);
    // ReadValues holds registers: a read of bits leaves it.
    QCOMPARE(f.station.BlockValues()[0], quint16(4321));
}

void TypedAccessTest::typedWrites_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("prompt");
    // Registers 20 onwards after the write, or coil 20 ("coil 1").
    QTest::addColumn<QString>("held");
    const QString ok = "Write Successful (green)";
    // The value is divided by the scale before it is written: -20.5 / 0.1 = -205, which is 0xFF33.
    // The second word, still 0000, shows that only one register was written.
    QTest::newRow("s16 at scale 0.1") << "s16" << "ABCD" << "0.1" << "-20.5" << "06"
                                      << QStringList{"fn=06 addr=20"} << ok << "FF33 0000";
    // The simulator prints the function in hex, so the dialog's 16 appears as fn=10.
    QTest::newRow("f32 CDAB in one request") << "f32" << "CDAB" << "1" << "123456" << "16"
                                             << QStringList{"fn=10 addr=20"} << ok << "2000 47F1";
    QTest::newRow("u32 ABCD") << "u32" << "ABCD" << "1" << "123456789" << "16" << QStringList{"fn=10 addr=20"} << ok
                              << "075B CD15";
    // DCBA reverses all eight bytes: -2 is FFFF FFFF FFFF FFFE, and its last byte FE comes first,
    // giving FEFF.
    QTest::newRow("s64 DCBA") << "s64" << "DCBA" << "1" << "-2" << "16" << QStringList{"fn=10 addr=20"} << ok
                              << "FEFF FFFF FFFF FFFF";
    QTest::newRow("coil on") << "coil" << "ABCD" << "1" << "1" << "05" << QStringList{"fn=05 addr=20"} << ok
                             << "coil 1";
    // In this row and the two after it the input is refused before anything is sent: no request, a
    // red prompt, and the registers or coil still 0.
    QTest::newRow("does not fit") << "s16" << "ABCD" << "1" << "70000" << "06" << QStringList{}
                                  << "70000 does not fit s16: -32768 to 32767 (red)"
                                  << "0000 0000";
    QTest::newRow("scale 0") << "u32" << "ABCD" << "0" << "5" << "16" << QStringList{}
                             << "scale '0' is not a number other than 0 (red)"
                             << "0000 0000";
    QTest::newRow("a coil is 0 or 1") << "coil" << "ABCD" << "1" << "2" << "05" << QStringList{}
                                      << "Input data error,a coil is 0 or 1 (red)"
                                      << "coil 0";
}

void TypedAccessTest::typedWrites()
{
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(QString, scale);
    QFETCH(QString, value);
    QFETCH(QString, function);
    QFETCH(QStringList, requests);
    QFETCH(QString, prompt);
    QFETCH(QString, held);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    // Zeros the four registers the widest type covers, so a word that was not written, or written
    // by mistake, can be told apart.
    QVERIFY(line.sim.SetMap("holding 20 = 0 0 0 0"));
    const bool shown = WithWriteDialog(
        line, [&] { f.manualPanel->writeButton->click(); },
        [&](WriteDialog& d) {
            QCOMPARE(d.typeBox->currentText(), QStringLiteral("u16"));
            Choose(d.typeBox, type);
            Choose(d.orderBox, order);
            QCOMPARE(d.functionBox->currentText(), function);
            // The type alone decides the function, so the box offers just one; the byte order can
            // be chosen only for the types written with 16, those of more than one register.
            QCOMPARE(d.functionBox->count(), 1);
            QCOMPARE(d.orderBox->isEnabled(), function == "16");
            d.slaveEdit->setText("1");
            d.registerEdit->setText("20");
            d.scaleEdit->setText(scale);
            // Typed key by key: a typed value takes its sign and point.
            d.valueEdit->clear();
            // Key presses pass through the field's own input checks, while setText would go round
            // a validator. The comparison after it fails if a sign or point was refused.
            QTest::keyClicks(d.valueEdit, value);
            QCOMPARE(d.valueEdit->text(), value);
            line.Requests();
            d.writeButton->click();
            WaitForLine(f);
            QCOMPARE(PromptSeen(d), prompt);
        });
    // The checks in the lambda run only if the dialog came up, so without this a dialog that never
    // opened would go unnoticed.
    QVERIFY(shown);
    // Has to come before the values are read back, because Coil and HoldingWords send requests of
    // their own.
    QCOMPARE(line.sim.Requests(), requests);
    // The number of registers to read comes from the expected text: "2000 47F1" has one space, so
    // two registers.
    if (held.startsWith("coil"))
        QCOMPARE(QStringLiteral("coil %1").arg(Coil(f, 20)), held);
    else
        QCOMPARE(HoldingWords(f, 20, held.count(' ') + 1), held);
}

void TypedAccessTest::openedFromALine_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("showAs");
    QTest::addColumn<int>("row");
    // "slave register value", the type, its order, the function shown.
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("type");
    QTest::newRow("unsigned as always") << "03" << "unsigned" << 1 << "1 11 18417" << "u16 06";
    QTest::newRow("signed") << "03" << "signed" << 0 << "1 10 -205" << "s16 06";
    // Hex is only a way of showing the word, so the dialog gets 65331 as u16, not the text 0xFF33.
    QTest::newRow("hex writes the number") << "03" << "hex" << 0 << "1 10 65331" << "u16 06";
    // Row 1 is the second pair: 10 + 1 * 2 = 12, where 0x2000 0x47F1 gives 123456. With one
    // register per line, as in the first row, row 1 is register 11.
    QTest::newRow("f32 CDAB, the pair's first register") << "03" << "f32 CDAB" << 1 << "1 12 123456"
                                                         << "f32 CDAB 16";
    QTest::newRow("a coil") << "01" << "unsigned" << 1 << "1 11 1" << "coil 05";
}

// The dialog takes the listing's form: the type, the register of the line, its value.
void TypedAccessTest::openedFromALine()
{
    QFETCH(QString, function);
    QFETCH(QString, showAs);
    QFETCH(int, row);
    QFETCH(QString, fields);
    QFETCH(QString, type);
    UserRead line;
    QVERIFY2(line.Open(), qPrintable(line.sim.Error()));
    MainWindow& f = line.f();
    QVERIFY(line.sim.SetMap("holding 10 = 0xFF33 0x47F1 0x2000 0x47F1"));
    QVERIFY(line.sim.SetMap("coil 10 = 0 1"));
    ChooseShowAs(f, showAs);
    line.Read("1", function, "10", "4");
    const bool shown = WithWriteDialog(
        line, [&] { DoubleClickListed(f, row); },
        [&](WriteDialog& d) {
            QCOMPARE(d.slaveEdit->text() + ' ' + d.registerEdit->text() + ' ' + d.valueEdit->text(), fields);
            // The order is compared only where it can be chosen; for a single register or a coil
            // the box is disabled and the expected text leaves it out, as in "u16 06".
            const QString order = d.orderBox->isEnabled() ? d.orderBox->currentText() + ' ' : QString();
            QCOMPARE(d.typeBox->currentText() + ' ' + order + d.functionBox->currentText(), type);
            QCOMPARE(PromptSeen(d), QStringLiteral("hidden"));
        });
    QVERIFY(shown);
}

QTEST_MAIN(TypedAccessTest)
#include "TypedAccess_test.moc"
