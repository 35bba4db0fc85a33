// Engineering values: raw x scale + offset, their text, the way back for a write, the
// range a type and scale can give.
#include "tests/support/RegisterWords.h"
#include "values/EngineeringValue.h"

#include <QTest>

#include <cfloat>
#include <cmath>

namespace {

// "f32 CDAB scale=0.1 offset=-40 unit=°C decimals=2"
ValueKeys Keys(const QString& text)
{
    // Starts from a default ValueKeys and changes only what the text names, so an empty text gives
    // a default node. Words are split at spaces, so a unit written here cannot contain one.
    ValueKeys k;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& w : words) {
        // Everything after the first "=", or empty for a word without one, such as a type or an
        // order.
        const QString value = w.section(QLatin1Char('='), 1);
        // The prefixes include the "=", which keeps the type "bit" apart from the key "bit=3". A
        // word without a known prefix is tried as a type and then as an order; one that is neither
        // ends the run, so a mistyped row cannot pass as a default node.
        if (w.startsWith(QLatin1String("scale=")))
            k.scale = value.toDouble();
        else if (w.startsWith(QLatin1String("offset=")))
            k.offset = value.toDouble();
        else if (w.startsWith(QLatin1String("unit=")))
            k.unit = value;
        else if (w.startsWith(QLatin1String("decimals=")))
            k.decimals = value.toInt();
        else if (w.startsWith(QLatin1String("bit=")))
            k.bit_number = value.toInt();
        else if (!ParseDataType(w, k.data_type) && !ParseWordOrder(w, k.word_order))
            qFatal("bad key %s", qPrintable(w));
    }
    return k;
}

} // namespace

class EngineeringValueTest : public QObject {
    Q_OBJECT
private slots:
    void decimals_data();
    void decimals();
    void decodeAndFormat_data();
    void decodeAndFormat();
    void defaultNodeIsTodaysNumber();
    void encode_data();
    void encode();
    void range_data();
    void range();
};

void EngineeringValueTest::decimals_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("decimals");
    QTest::newRow("default") << "" << 0;
    QTest::newRow("s32 scale 1") << "s32" << 0;
    QTest::newRow("scale 0.1") << "scale=0.1" << 1;
    // Decimals come from the places the scale needs to be written out: 0.25 needs two, 0.1 one,
    // and 10 none.
    QTest::newRow("scale 0.25") << "scale=0.25" << 2;
    QTest::newRow("scale 0.001") << "scale=0.001" << 3;
    QTest::newRow("scale 10") << "scale=10" << 0;
    QTest::newRow("scale -0.5") << "scale=-0.5" << 1;
    // The offset counts too: with scale 1 and offset 0.5 the values end in .5 and need one place.
    QTest::newRow("offset 0.5") << "offset=0.5" << 1;
    // The scale has eleven places, but the derived number of decimals stops at nine.
    QTest::newRow("scale past nine") << "scale=0.00000000001" << 9;
    QTest::newRow("f32") << "f32" << 2;
    // A float starts from two decimals; a scale that needs more raises that, so 0.001 gives three.
    QTest::newRow("f32 scale 0.001") << "f32 scale=0.001" << 3;
    // A decimals key replaces the derived number in both directions: here 4 instead of 1, and in
    // the next row 0 instead of a float's 2.
    QTest::newRow("key wins") << "scale=0.1 decimals=4" << 4;
    QTest::newRow("key 0") << "f64 decimals=0" << 0;
}

void EngineeringValueTest::decimals()
{
    QFETCH(QString, keys);
    QFETCH(int, decimals);
    QCOMPARE(DecimalsOf(Keys(keys)), decimals);
}

void EngineeringValueTest::decodeAndFormat_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("registers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text"); // or the reason

    QTest::newRow("default") << "" << "04D2" << true << 1234.0 << "1234";
    QTest::newRow("default largest") << "" << "FFFF" << true << 65535.0 << "65535";
    QTest::newRow("s16 tenths °C") << "s16 scale=0.1 unit=°C" << "FF33" << true << -20.5 << "-20.5 °C";
    // CDAB puts the low register first, so 0000 C1A4 is the float 0xC1A40000, which is -20.5.
    QTest::newRow("f32 CDAB °C") << "f32 CDAB unit=°C decimals=1" << "0000 C1A4" << true << -20.5 << "-20.5 °C";
    QTest::newRow("f32 default decimals") << "f32" << "47F1 2000" << true << 123456.0 << "123456.00";
    QTest::newRow("u16 offset") << "offset=-40 unit=°C" << "0014" << true << -20.0 << "-20 °C";
    QTest::newRow("u16 scale 0.25") << "scale=0.25" << "0005" << true << 1.25 << "1.25";
    QTest::newRow("negative scale") << "scale=-2" << "0003" << true << -6.0 << "-6";
    // A double cannot hold 2^64 - 1: the literal in this row rounds to 2^64. The text must
    // therefore be made from the integer, as one made from the double would end in 616.
    QTest::newRow("u64 largest exact") << "u64 unit=pulses" << "FFFF FFFF FFFF FFFF" << true << 18446744073709551615.0
                                       << "18446744073709551615 pulses";
    QTest::newRow("s64 lowest exact") << "s64" << "8000 0000 0000 0000" << true << -9223372036854775808.0
                                      << "-9223372036854775808";
    // 0x075BCD15 is 123456789; a decimals key adds its zeros to an integer type as well.
    QTest::newRow("u32 with decimals") << "u32 decimals=2" << "075B CD15" << true << 123456789.0 << "123456789.00";
    // 0xBD000000 is -0.03125, which rounds to zero at one decimal. The value keeps its sign while
    // the text drops the minus.
    QTest::newRow("no minus on zero") << "f32 decimals=1" << "BD00 0000" << true << -0.03125 << "0.0";
    QTest::newRow("bit") << "bit bit=3 unit=on" << "0008" << true << 1.0 << "1 on";
    // For a failed decode the value column is not compared, and the text column holds the reason.
    QTest::newRow("NaN") << "f32 unit=°C" << "7FC0 0000" << false << 0.0 << "not a number";
    QTest::newRow("short read") << "f64" << "0000" << false << 0.0 << "4 registers needed, 1 read";
}

void EngineeringValueTest::decodeAndFormat()
{
    QFETCH(QString, keys);
    QFETCH(QString, registers);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::vector<quint16> words = Words(registers);
    const EngineeringValue v = DecodeValue(Keys(keys), words);
    QCOMPARE(v.ok, ok);
    if (ok) {
        // QCOMPARE compares doubles with a small relative tolerance, so -205 x 0.1 matches -20.5
        // whatever the last bits of the product are. The text on the next line has to match
        // exactly.
        QCOMPARE(v.value, value);
        QCOMPARE(v.text, text);
    } else {
        QCOMPARE(v.reason, text);
    }
}

// Every register a default node can read shows exactly as the plain decimal it always was.
void EngineeringValueTest::defaultNodeIsTodaysNumber()
{
    const ValueKeys keys;
    // The counter is an int because a quint16 would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int r = 0; r <= 0xFFFF; ++r) {
        const std::vector<quint16> words{quint16(r)};
        const EngineeringValue v = DecodeValue(keys, words);
        // Plain != is right here: with scale 1 and offset 0 each 16-bit number is exact in a
        // double, so no tolerance is wanted.
        if (!v.ok || v.text != QString::number(quint16(r)) || v.value != double(r))
            QFAIL(qPrintable(QStringLiteral("register %1 shows '%2'").arg(r).arg(v.text)));
    }
    QCOMPARE(DecodeBitValue(keys, 1).text, QStringLiteral("1"));
}

void EngineeringValueTest::encode_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("registers"); // or the reason

    QTest::newRow("default") << "" << 1234.0 << true << "04D2";
    // 1234 is 0x04D2 and 1235 is 0x04D3, so a half is rounded up here; rounding halves to even
    // would have given 1234.
    QTest::newRow("default rounds") << "" << 1234.5 << true << "04D3";
    QTest::newRow("default too big") << "" << 65536.0 << false << "65536 does not fit u16: 0 to 65535";
    QTest::newRow("default negative") << "" << -1.0 << false << "-1 does not fit u16: 0 to 65535";
    QTest::newRow("s16 tenths") << "s16 scale=0.1 unit=°C" << -20.5 << true << "FF33";
    // -3276.9 / 0.1 is -32769, one step below the lowest s16. The message gives the value and the
    // limits in engineering units, with the node's decimals and unit.
    QTest::newRow("s16 tenths too low") << "s16 scale=0.1 unit=°C" << -3276.9 << false
                                        << "-3276.9 °C does not fit s16: -3276.8 °C to 3276.7 °C";
    QTest::newRow("offset") << "offset=-40" << -20.0 << true << "0014";
    // With scale -1 the raw range 0 to 65535 becomes 0 to -65535, so the ends have to be swapped
    // for the message to read from low to high.
    QTest::newRow("negative scale turns the range") << "scale=-1" << 1.0 << false << "1 does not fit u16: -65535 to 0";
    QTest::newRow("u32") << "u32" << 123456789.0 << true << "075B CD15";
    QTest::newRow("u32 CDAB") << "u32 CDAB" << 123456789.0 << true << "CD15 075B";
    QTest::newRow("s32 -1") << "s32" << -1.0 << true << "FFFF FFFF";
    QTest::newRow("s32 too big") << "s32" << 2147483648.0 << false
                                 << "2147483648 does not fit s32: -2147483648 to 2147483647";
    QTest::newRow("f32 ABCD") << "f32" << 123456.0 << true << "47F1 2000";
    QTest::newRow("f32 CDAB") << "f32 CDAB" << 123456.0 << true << "2000 47F1";
    QTest::newRow("f32 BADC") << "f32 BADC" << 123456.0 << true << "F147 0020";
    QTest::newRow("f32 DCBA") << "f32 DCBA" << 123456.0 << true << "0020 F147";
    // 1e39 is a valid double but lies above the largest float, about 3.4e38, so it has to be
    // refused before it is narrowed to 32 bits.
    QTest::newRow("f32 too big") << "f32 decimals=0" << 1e39 << false
                                 << "1e+39 does not fit f32: -3.402823e+38 to 3.402823e+38";
    QTest::newRow("f64 DCBA") << "f64 DCBA" << 123456.0 << true << "0000 0000 0024 FE40";
    // 2^64 - 2048 is the largest double below 2^64, and so the highest value a caller can pass for
    // a u64: 0xFFFFFFFFFFFFF800.
    QTest::newRow("u64 near the top") << "u64" << 18446744073709549568.0 << true << "FFFF FFFF FFFF F800";
    // The highest u64 turns into exactly 2^64 when converted to a double, so a test for "greater
    // than the highest" made in doubles would let this value through. The s64 row for 2^63 covers
    // the same edge.
    QTest::newRow("u64 2^64") << "u64" << 18446744073709551616.0 << false
                              << "18446744073709551616 does not fit u64: 0 to 18446744073709551615";
    QTest::newRow("s64 lowest") << "s64" << -9223372036854775808.0 << true << "8000 0000 0000 0000";
    QTest::newRow("s64 2^63") << "s64" << 9223372036854775808.0 << false
                              << "9223372036854775808 does not fit s64: -9223372036854775808 to 9223372036854775807";
    // Bit 2 set in a register that is otherwise zero gives 0x0004.
    QTest::newRow("bit") << "bit bit=2" << 1.0 << true << "0004";
    QTest::newRow("bit 2 no") << "bit bit=2" << 2.0 << false << "2 does not fit bit: 0 to 1";
    // A NaN compares false with both limits, so it needs its own check; the reason expected is not
    // the one about the range.
    QTest::newRow("NaN") << "" << double(NAN) << false << "not a number";
}

void EngineeringValueTest::encode()
{
    QFETCH(QString, keys);
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(QString, registers);
    const EncodedValue e = EncodeValue(Keys(keys), value);
    QCOMPARE(e.ok, ok);
    // One column serves both outcomes: the registers as text when the value fits, the reason when
    // it does not.
    QCOMPARE(ok ? WordsText(e.registers) : e.reason, registers);
}

void EngineeringValueTest::range_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::newRow("default") << "" << 0.0 << 65535.0;
    QTest::newRow("s16 tenths") << "s16 scale=0.1" << -3276.8 << 3276.7;
    QTest::newRow("u16 offset") << "offset=-40" << -40.0 << 65495.0;
    // The ends trade places and signs: raw 32767 gives -32767 and raw -32768 gives 32768.
    QTest::newRow("negative scale") << "s16 scale=-1" << -32767.0 << 32768.0;
    QTest::newRow("u32") << "u32" << 0.0 << 4294967295.0;
    QTest::newRow("f32") << "f32" << -double(FLT_MAX) << double(FLT_MAX);
    // A bit is scaled like any other raw number: 0 x 5 = 0 and 1 x 5 = 5.
    QTest::newRow("bit") << "bit scale=5" << 0.0 << 5.0;
}

void EngineeringValueTest::range()
{
    QFETCH(QString, keys);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    const ValueRange r = EngineeringRange(Keys(keys));
    QCOMPARE(r.lowest, lowest);
    QCOMPARE(r.highest, highest);
}

QTEST_APPLESS_MAIN(EngineeringValueTest)
#include "EngineeringValue_test.moc"
