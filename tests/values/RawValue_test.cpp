// Registers to raw numbers and back, per data type and word order.
#include "tests/support/RegisterWords.h"
#include "values/RawValue.h"

#include <QTest>

#include <limits>

namespace {

// Builds the keys for one row. A type or order that does not parse ends the run at once, so that a
// typing error in a table is not tested as some default.
ValueKeys Keys(const QString& type, const QString& order = QStringLiteral("ABCD"), int bit = 0)
{
    ValueKeys k;
    if (!ParseDataType(type, k.data_type))
        qFatal("no type %s", qPrintable(type));
    if (!ParseWordOrder(order, k.word_order))
        qFatal("no order %s", qPrintable(order));
    k.bit_number = bit;
    return k;
}

} // namespace

class RawValueTest : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void encodeIsTheWayBack_data();
    void encodeIsTheWayBack();
    void wideOrders_data();
    void wideOrders();
    void bitWriteKeepsTheOtherBits();
    void undecodableKeysFail();
};

// These rows serve two tests: decode() checks the number, encodeIsTheWayBack() the return to
// registers. A new row has to hold for both.
void RawValueTest::decode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("registers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("raw"); // RawNumber::Text, or the reason of a failure

    QTest::newRow("u16 default") << "u16" << "ABCD" << 0 << "FFFF" << true << "65535";
    QTest::newRow("s16 0x8000") << "s16" << "ABCD" << 0 << "8000" << true << "-32768";
    QTest::newRow("s16 0x7FFF") << "s16" << "ABCD" << 0 << "7FFF" << true << "32767";
    QTest::newRow("s16 -1") << "s16" << "ABCD" << 0 << "FFFF" << true << "-1";
    QTest::newRow("u32 123456789") << "u32" << "ABCD" << 0 << "075B CD15" << true << "123456789";
    QTest::newRow("u32 CDAB") << "u32" << "CDAB" << 0 << "CD15 075B" << true << "123456789";
    // BADC swaps the two bytes inside each register and leaves the registers in place: 5B07 15CD
    // becomes 075B CD15, which is 123456789.
    QTest::newRow("u32 BADC") << "u32" << "BADC" << 0 << "5B07 15CD" << true << "123456789";
    QTest::newRow("u32 DCBA") << "u32" << "DCBA" << 0 << "15CD 5B07" << true << "123456789";
    QTest::newRow("s32 -1") << "s32" << "ABCD" << 0 << "FFFF FFFF" << true << "-1";
    QTest::newRow("s32 lowest") << "s32" << "ABCD" << 0 << "8000 0000" << true << "-2147483648";
    QTest::newRow("u64 largest") << "u64" << "ABCD" << 0 << "FFFF FFFF FFFF FFFF" << true
                                 << "18446744073709551615";
    QTest::newRow("u64 ABCD") << "u64" << "ABCD" << 0 << "0102 0304 0506 0708" << true << "72623859790382856";
    // With four registers CDAB reverses all of them, so the lowest comes first; it does not just
    // swap neighbours. The bytes inside each register stay as they are.
    QTest::newRow("u64 CDAB") << "u64" << "CDAB" << 0 << "0708 0506 0304 0102" << true << "72623859790382856";
    QTest::newRow("u64 BADC") << "u64" << "BADC" << 0 << "0201 0403 0605 0807" << true << "72623859790382856";
    QTest::newRow("u64 DCBA") << "u64" << "DCBA" << 0 << "0807 0605 0403 0201" << true << "72623859790382856";
    QTest::newRow("s64 lowest") << "s64" << "ABCD" << 0 << "8000 0000 0000 0000" << true << "-9223372036854775808";
    // DCBA reverses all eight bytes, so the leading FE becomes the lowest byte:
    // 0xFFFFFFFFFFFFFFFE, which is -2.
    QTest::newRow("s64 -2") << "s64" << "DCBA" << 0 << "FEFF FFFF FFFF FFFF" << true << "-2";
    QTest::newRow("f32 ABCD") << "f32" << "ABCD" << 0 << "47F1 2000" << true << "123456";
    QTest::newRow("f32 CDAB") << "f32" << "CDAB" << 0 << "2000 47F1" << true << "123456";
    QTest::newRow("f32 BADC") << "f32" << "BADC" << 0 << "F147 0020" << true << "123456";
    QTest::newRow("f32 DCBA") << "f32" << "DCBA" << 0 << "0020 F147" << true << "123456";
    QTest::newRow("f32 -20.5") << "f32" << "ABCD" << 0 << "C1A4 0000" << true << "-20.5";
    QTest::newRow("f32 NaN") << "f32" << "ABCD" << 0 << "7FC0 0000" << false << "not a number";
    // An infinity has the same all-ones exponent as a NaN but a zero fraction. Both are refused
    // with the same reason, so a check for NaN alone would not be enough.
    QTest::newRow("f32 +inf") << "f32" << "ABCD" << 0 << "7F80 0000" << false << "not a number";
    QTest::newRow("f32 -inf") << "f32" << "CDAB" << 0 << "0000 FF80" << false << "not a number";
    QTest::newRow("f64 123456") << "f64" << "ABCD" << 0 << "40FE 2400 0000 0000" << true << "123456";
    QTest::newRow("f64 DCBA") << "f64" << "DCBA" << 0 << "0000 0000 0024 FE40" << true << "123456";
    QTest::newRow("f64 NaN") << "f64" << "ABCD" << 0 << "7FF8 0000 0000 0000" << false << "not a number";
    QTest::newRow("f64 -inf") << "f64" << "ABCD" << 0 << "FFF0 0000 0000 0000" << false << "not a number";
    QTest::newRow("bit 0 set") << "bit" << "ABCD" << 0 << "0001" << true << "1";
    // The other fifteen bits are set, so the result is 0 only if bit 0 is taken out by itself.
    QTest::newRow("bit 0 clear") << "bit" << "ABCD" << 0 << "FFFE" << true << "0";
    QTest::newRow("bit 15") << "bit" << "ABCD" << 15 << "8000" << true << "1";
    QTest::newRow("bit 7") << "bit" << "ABCD" << 7 << "0080" << true << "1";
    // 0x0080 has bit 7 set; together with the row above this pins the numbering to 0 for the
    // lowest bit and catches a shift that is off by one.
    QTest::newRow("bit 8 not 7") << "bit" << "ABCD" << 8 << "0080" << true << "0";
    QTest::newRow("too few for u32") << "u32" << "ABCD" << 0 << "0001" << false << "2 registers needed, 1 read";
    QTest::newRow("too few for f64") << "f64" << "ABCD" << 0 << "0001 0002" << false << "4 registers needed, 2 read";
    // Registers beyond those the type needs are ignored rather than refused: u16 takes 0007 and
    // leaves 0008.
    QTest::newRow("more than needed") << "u16" << "ABCD" << 0 << "0007 0008" << true << "7";
}

void RawValueTest::decode()
{
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(int, bit);
    QFETCH(QString, registers);
    QFETCH(bool, ok);
    QFETCH(QString, raw);
    const std::vector<quint16> words = Words(registers);
    const RawDecode d = DecodeRaw(Keys(type, order, bit), words);
    QCOMPARE(d.ok, ok);
    QCOMPARE(ok ? d.raw.Text() : d.reason, raw);
}

void RawValueTest::encodeIsTheWayBack_data()
{
    decode_data();
}

// Every good decode encodes to the registers it came from (the first ones it used).
void RawValueTest::encodeIsTheWayBack()
{
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(int, bit);
    QFETCH(QString, registers);
    QFETCH(bool, ok);
    const ValueKeys keys = Keys(type, order, bit);
    const std::vector<quint16> words = Words(registers);
    const RawDecode d = DecodeRaw(keys, words);
    // A decoded bit says nothing of the other fifteen bits in its register, so the register cannot
    // be rebuilt from it. QSKIP leaves out only the current row.
    if (!ok || keys.data_type == DataType::Bit)
        QSKIP("no way back to compare");
    // Only as many registers as the type needs can come back: 0007 0008 read as u16 is compared
    // with 0007 alone. A good decode means words has at least that many, so the end iterator stays
    // inside it.
    const std::vector<quint16> used(words.begin(), words.begin() + RegisterCount(keys.data_type));
    QCOMPARE(WordsText(EncodeRaw(keys, d.raw)), WordsText(used));
}

void RawValueTest::wideOrders_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("wire");
    // The value's bytes 0x0102030405060708 (or 0x01020304), most significant first.
    QTest::newRow("32 ABCD") << 2 << "ABCD" << "0102 0304";
    QTest::newRow("32 CDAB") << 2 << "CDAB" << "0304 0102";
    QTest::newRow("32 BADC") << 2 << "BADC" << "0201 0403";
    QTest::newRow("32 DCBA") << 2 << "DCBA" << "0403 0201";
    QTest::newRow("64 ABCD") << 4 << "ABCD" << "0102 0304 0506 0708";
    QTest::newRow("64 CDAB") << 4 << "CDAB" << "0708 0506 0304 0102";
    QTest::newRow("64 BADC") << 4 << "BADC" << "0201 0403 0605 0807";
    QTest::newRow("64 DCBA") << 4 << "DCBA" << "0807 0605 0403 0201";
}

void RawValueTest::wideOrders()
{
    QFETCH(int, count);
    QFETCH(QString, order);
    QFETCH(QString, wire);
    WordOrder o;
    // Gives o its first value. QVERIFY leaves the test if the order does not parse, so o is not
    // read while unset.
    QVERIFY(ParseWordOrder(order, o));
    // Each byte has a different value, so one that lands in the wrong place shows in the
    // comparison. With two registers only the low 32 bits are used.
    const quint64 bits = count == 2 ? 0x01020304u : 0x0102030405060708ull;
    QCOMPARE(WordsText(BitsToWire(bits, count, o)), wire);
    const std::vector<quint16> words = Words(wire);
    QCOMPARE(WireToBits(words, o), bits);
}

void RawValueTest::bitWriteKeepsTheOtherBits()
{
    const ValueKeys keys = Keys(QStringLiteral("bit"), QStringLiteral("ABCD"), 4);
    // Bit 4 is 0x0010. The last argument is what the register holds now: 0xA001 with the bit set
    // is 0xA011, and below 0xFFFF with it cleared is 0xFFEF.
    QCOMPARE(EncodeRaw(keys, {quint64(1)}, 0xA001), std::vector<quint16>{0xA011});
    QCOMPARE(EncodeRaw(keys, {quint64(0)}, 0xFFFF), std::vector<quint16>{0xFFEF});
}

void RawValueTest::undecodableKeysFail()
{
    ValueKeys keys;
    // The type is left at its default, for which one register is enough, so the failure below can
    // come only from undecodable. Its text is handed on unchanged as the reason, for registers and
    // for single bits.
    keys.undecodable = QStringLiteral("data_type 'x16' is not a type");
    const std::vector<quint16> words{1};
    const RawDecode d = DecodeRaw(keys, words);
    QVERIFY(!d.ok);
    QCOMPARE(d.reason, keys.undecodable);
    QCOMPARE(DecodeBit(keys, 1).reason, keys.undecodable);
}

QTEST_APPLESS_MAIN(RawValueTest)
#include "RawValue_test.moc"
