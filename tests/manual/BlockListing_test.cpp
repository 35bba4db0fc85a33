// The block read's listing as "Show as" says, and the request for coils and discrete
// inputs.
#include "base/StationError.h"
#include "manual/BlockListing.h"
#include "manual/BlockRequest.h"
#include "tests/support/RegisterWords.h"

#include <QTest>

// Feeds rows of register words through ListingLines and typed dialog fields through
// CheckBlockRead, comparing what comes back with fixed texts. Listing rows carry their words as
// hex text, which Words turns into values, and the display choice as the name that ParseShowAs
// reads. A further test walks the list of choice names and checks that name, registers per line
// and data type agree. Request rows expect either an empty message with the parsed function and
// quantity, or the exact refusal text. Each slot needs no state from another, so a row can be
// added or run alone.
class BlockListingTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void namesReadBack();
    void bitRequest_data();
    void bitRequest();
};

void BlockListingTest::lines_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("registers");
    QTest::addColumn<QString>("showAs");
    QTest::addColumn<QStringList>("lines");
    // The address part is padded to 26 characters so that the values line up: "Register address 0:
    // " has 20 characters and gets 6 spaces. leftJustified does not cut a longer text.
    const auto reg = [](int address) { return QStringLiteral("Register address %1: ").arg(address).leftJustified(26); };
    QTest::newRow("unsigned as it always was") << 3 << 0 << "FFFF 0001" << "unsigned"
                                               << QStringList{reg(0) + "65535", reg(1) + "1"};
    // The sign is the top bit of one register: FF33 is 65331, and 65331 - 65536 = -205. 8000 and
    // 7FFF are the two ends of the range.
    QTest::newRow("signed") << 4 << 10 << "FFFF 8000 7FFF FF33" << "signed"
                            << QStringList{reg(10) + "-1", reg(11) + "-32768", reg(12) + "32767", reg(13) + "-205"};
    QTest::newRow("hex") << 3 << 0 << "00FF ABCD" << "hex" << QStringList{reg(0) + "0x00FF", reg(1) + "0xABCD"};
    QTest::newRow("binary") << 3 << 5 << "00F1" << "binary" << QStringList{reg(5) + "0000 0000 1111 0001"};
    QTest::newRow("u32 ABCD") << 3 << 0 << "075B CD15" << "u32 ABCD" << QStringList{reg(0) + "123456789"};
    // CDAB puts the low word first, so CD15 075B is the same 0x075BCD15 = 123456789 as in the row
    // above.
    QTest::newRow("u32 CDAB") << 3 << 0 << "CD15 075B" << "u32 CDAB" << QStringList{reg(0) + "123456789"};
    QTest::newRow("s32 ABCD, -1") << 3 << 0 << "FFFF FFFF" << "s32 ABCD" << QStringList{reg(0) + "-1"};
    QTest::newRow("u32 ABCD, largest") << 3 << 0 << "FFFF FFFF" << "u32 ABCD" << QStringList{reg(0) + "4294967295"};
    QTest::newRow("f32 ABCD") << 3 << 0 << "47F1 2000" << "f32 ABCD" << QStringList{reg(0) + "123456"};
    QTest::newRow("f32 CDAB") << 3 << 0 << "2000 47F1" << "f32 CDAB" << QStringList{reg(0) + "123456"};
    // BADC swaps the bytes inside each word and DCBA reverses all four, so these rows hold the
    // same 0x47F12000 = 123456 as the two before them.
    QTest::newRow("f32 BADC") << 3 << 0 << "F147 0020" << "f32 BADC" << QStringList{reg(0) + "123456"};
    QTest::newRow("f32 DCBA") << 3 << 0 << "0020 F147" << "f32 DCBA" << QStringList{reg(0) + "123456"};
    // 0x3DCCCCCD is the 32-bit float nearest to 0.1. The listing must print the short "0.1", not
    // the digits that appear when the float is widened to a double.
    QTest::newRow("f32, shortest text") << 3 << 0 << "C1A4 0000 3DCC CCCD" << "f32 ABCD"
                                        << QStringList{reg(0) + "-20.5", reg(2) + "0.1"};
    QTest::newRow("f32 not a number") << 3 << 0 << "7FC0 0000 7F80 0000" << "f32 ABCD"
                                      << QStringList{reg(0) + "nan", reg(2) + "inf"};
    // A pair takes two addresses, so the second line is headed 102, not 101.
    QTest::newRow("pairs headed by their first register") << 3 << 100 << "0000 0001 0000 0002" << "u32 ABCD"
                                                          << QStringList{reg(100) + "1", reg(102) + "2"};
    // The third register has no partner. Its line stays in the listing under its own address with
    // a message, instead of being dropped or combined with something past the end.
    QTest::newRow("odd quantity") << 3 << 0 << "0000 0001 0005" << "s32 ABCD"
                                  << QStringList{reg(0) + "1", reg(2) + "no second register for s32 ABCD"};
    // The display choice has no effect on bits: with "hex" chosen the coils still read 1 and 0,
    // one line for each address.
    QTest::newRow("coils") << 1 << 7 << "0001 0000" << "hex"
                           << QStringList{QStringLiteral("Coil address 7: ").leftJustified(26) + "1",
                                          QStringLiteral("Coil address 8: ").leftJustified(26) + "0"};
    // The address part is 29 characters here, past the 26 of the padding, and must stay whole with
    // its one space before the value.
    QTest::newRow("discrete inputs, a long address part is not cut")
        << 2 << 1999 << "0001" << "unsigned" << QStringList{"Discrete input address 1999: 1"};
}

void BlockListingTest::lines()
{
    QFETCH(int, function);
    QFETCH(int, start);
    QFETCH(QString, registers);
    QFETCH(QString, showAs);
    QFETCH(QStringList, lines);
    ShowAs as;
    QVERIFY(ParseShowAs(showAs, as));
    const std::vector<quint16> values = Words(registers);
    QCOMPARE(ListingLines(function, start, values, as), lines);
    // For register reads with the default choice, the whole listing must match the single-line
    // function, so that the two cannot drift apart. Here one value is one line, which is why k
    // serves as index for both lists and as the address offset.
    if (as == ShowAs{} && !IsBitCommand(function))
        for (size_t k = 0; k < values.size(); ++k)
            QCOMPARE(lines[qsizetype(k)], ListingLine(start + int(k), values[k]));
}

void BlockListingTest::namesReadBack()
{
    // The count is fixed on purpose: a new choice has to be added here as well.
    QCOMPARE(ShowAsNames().size(), 16);
    QCOMPARE(ShowAsNames().first(), QStringLiteral("unsigned"));
    for (const QString& name : ShowAsNames()) {
        ShowAs as;
        QVERIFY(ParseShowAs(name, as));
        QCOMPARE(ShowAsName(as), name);
        // A name with a space carries a word order after the type, and those choices use two
        // registers a line. The data type behind the choice must give the same count, or lines and
        // addresses would part.
        QCOMPARE(RegistersPerLine(as), name.contains(' ') ? 2 : 1);
        QCOMPARE(RegisterCount(KeysOf(as).data_type), RegistersPerLine(as));
    }
    ShowAs as;
    // An unknown name and an empty one are both refused rather than read as a default. "f64 ABCD"
    // is no choice here although the write types include f64.
    QVERIFY(!ParseShowAs("f64 ABCD", as));
    QVERIFY(!ParseShowAs("", as));
}

void BlockListingTest::bitRequest_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message");
    // The function expected in the request. Refused rows carry 0, which is never compared.
    QTest::addColumn<int>("read");
    // 2000 is the largest quantity for coils and discrete inputs, against 247 for registers. The
    // leading zero of "01" does not matter.
    QTest::newRow("coils, 2000") << "01" << "0" << "2000" << "" << 1;
    // 247 is the last start address accepted, for bits as for registers; 248 is refused below.
    QTest::newRow("discrete inputs typed 2") << "2" << "247" << "1" << "" << 2;
    QTest::newRow("coils, 2001") << "1" << "0" << "2001" << "Register quantity error, Please input 1 ~ 2000" << 0;
    QTest::newRow("coils, 0") << "1" << "0" << "0" << "Register quantity error, Please input 1 ~ 2000" << 0;
    QTest::newRow("registers stay at 247") << "03" << "0" << "248" << "Register quantity error, Please input 1 ~ 247"
                                           << 0;
    QTest::newRow("start as for registers") << "1" << "248" << "1" << "Register start addres error,Please input 0 ~ 247"
                                            << 0;
    QTest::newRow("function 5") << "5" << "0" << "1" << "Function code is 3 or 4" << 0;
}

void BlockListingTest::bitRequest()
{
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    QFETCH(int, read);
    const BlockRequest r = CheckBlockRead("1", start, quantity, function);
    QCOMPARE(r.message, message);
    // A refusal names a field exactly when it has a message, so a caller may test either one.
    QCOMPARE(r.refused == BlockField::None, message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(r.function, read);
        QCOMPARE(r.quantity, quantity.toInt());
    }
}

QTEST_MAIN(BlockListingTest)
#include "BlockListing_test.moc"
