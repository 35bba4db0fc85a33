// The write dialog's typed write: the request that carries a value of a type, scaled
// back, and its refusals.
#include "manual/WriteRequest.h"
#include "tests/support/RegisterWords.h"

#include <QTest>

// Checks how a typed value becomes a write request: the offset is taken off, the result is divided
// by the scale, and the number is laid out in registers by type and word order. Each encode row
// parses type and order into a WriteType, hands it to EncodeWrite with the three texts, and
// compares either the refusal or a short text of function and data. The other tests settle which
// inputs count as a plain write and that type names survive a round trip. Scale, offset and value
// stay text up to the tested functions, so their number parsing is covered too.
class WriteRequestTest : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void plain_data();
    void plain();
    void namesReadBack();
};

void WriteRequestTest::encode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("value");
    // "06 FF33", "16 47F1 2000", "05 on", or the refusal.
    QTest::addColumn<QString>("write");
    // (-20.5 - 0) / 0.1 = -205, which is FF33 as a 16-bit two's complement. One register goes out
    // with function 06.
    QTest::newRow("s16 -20.5 at scale 0.1") << "s16" << "ABCD" << "0.1" << "0" << "-20.5" << "06 FF33";
    QTest::newRow("s16 -32768") << "s16" << "ABCD" << "1" << "0" << "-32768" << "06 8000";
    // The offset comes off before the division: (20 - 10) / 0.5 = 20 = 0x0014. The other order
    // would give 30.
    QTest::newRow("u16 scaled back") << "u16" << "ABCD" << "0.5" << "10" << "20" << "06 0014";
    QTest::newRow("u32 ABCD") << "u32" << "ABCD" << "1" << "0" << "123456789" << "16 075B CD15";
    // All bits are set for -1, so the word order cannot show here; the f32 rows are the ones that
    // tell the four orders apart.
    QTest::newRow("s32 -1") << "s32" << "CDAB" << "1" << "0" << "-1" << "16 FFFF FFFF";
    QTest::newRow("f32 ABCD") << "f32" << "ABCD" << "1" << "0" << "123456" << "16 47F1 2000";
    QTest::newRow("f32 CDAB") << "f32" << "CDAB" << "1" << "0" << "123456" << "16 2000 47F1";
    QTest::newRow("f32 BADC") << "f32" << "BADC" << "1" << "0" << "123456" << "16 F147 0020";
    // The value may be typed with an exponent: 1.23456e5 is 123456, with its four bytes fully
    // reversed.
    QTest::newRow("f32 DCBA") << "f32" << "DCBA" << "1" << "0" << "1.23456e5" << "16 0020 F147";
    // 2^64 - 2048, the largest double below 2^64. It must not be refused or rounded up, since 2^64
    // itself does not fit 64 bits.
    QTest::newRow("u64 largest below 2^64") << "u64" << "ABCD" << "1" << "0" << "18446744073709549568"
                                            << "16 FFFF FFFF FFFF F800";
    QTest::newRow("s64 -1 DCBA") << "s64" << "DCBA" << "1" << "0" << "-1" << "16 FFFF FFFF FFFF FFFF";
    QTest::newRow("f64 1.5") << "f64" << "ABCD" << "1" << "0" << "1.5" << "16 3FF8 0000 0000 0000";
    QTest::newRow("coil on") << "coil" << "ABCD" << "1" << "0" << "1" << "05 on";
    QTest::newRow("coil off") << "coil" << "ABCD" << "1" << "0" << "0" << "05 off";
    QTest::newRow("coil 2") << "coil" << "ABCD" << "1" << "0" << "2" << "Input data error,a coil is 0 or 1";
    QTest::newRow("s16 too low") << "s16" << "ABCD" << "1" << "0" << "-32769"
                                 << "-32769 does not fit s16: -32768 to 32767";
    // 4000 / 0.1 = 40000 is over 32767. The message gives the range in the user's units, -32768 *
    // 0.1 to 32767 * 0.1, and writes the value with the same one decimal.
    QTest::newRow("s16 too high for the scale") << "s16" << "ABCD" << "0.1" << "0" << "4000"
                                                << "4000.0 does not fit s16: -3276.8 to 3276.7";
    // (0 - 5) / 1 = -5 is below 0. With the offset added back, the range reads 0 + 5 to 65535 + 5.
    QTest::newRow("u16 negative") << "u16" << "ABCD" << "1" << "5" << "0" << "0 does not fit u16: 5 to 65540";
    QTest::newRow("u32 beyond") << "u32" << "ABCD" << "1" << "0" << "4294967296"
                                << "4294967296 does not fit u32: 0 to 4294967295";
    QTest::newRow("value no number") << "s16" << "ABCD" << "1" << "0" << "12,5"
                                     << "Input data error,'12,5' is not a number";
    // "inf" can be read as a floating-point value, yet it is refused even for f64.
    QTest::newRow("value not finite") << "f64" << "ABCD" << "1" << "0" << "inf"
                                      << "Input data error,'inf' is not a number";
    // The value is divided by the scale, so 0 is refused with the same text as a scale that is no
    // number.
    QTest::newRow("scale 0") << "s16" << "ABCD" << "0" << "0" << "1" << "scale '0' is not a number other than 0";
    QTest::newRow("scale no number") << "s16" << "ABCD" << "x" << "0" << "1" << "scale 'x' is not a number other than 0";
    // An empty offset is an error, not a silent 0.
    QTest::newRow("offset no number") << "s16" << "ABCD" << "1" << "" << "1" << "offset '' is not a number";
}

void WriteRequestTest::encode()
{
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(QString, scale);
    QFETCH(QString, offset);
    QFETCH(QString, value);
    QFETCH(QString, write);
    WriteType t;
    QVERIFY(ParseWriteType(type, t));
    // The type name says nothing of the word order, so the order is set in the WriteType
    // separately.
    QVERIFY(ParseWordOrder(order, t.order));
    const TypedWrite w = EncodeWrite(t, scale, offset, value);
    if (!w.refusal.isEmpty()) {
        // Row and outcome share one text. If a write is refused unexpectedly this comparison
        // fails; if a bad value is accepted, the one below fails, because its text starts with a
        // function number.
        QCOMPARE(w.refusal, write);
        return;
    }
    const QString got = QStringLiteral("%1 ").arg(w.function, 2, 10, QLatin1Char('0'))
        + (w.function == 5 ? QString(w.coilOn ? "on" : "off") : WordsText(w.registers));
    QCOMPARE(got, write);
    // The function shown for a type must be known from the type alone and match the one in the
    // request: the first two characters, such as "16".
    QCOMPARE(WriteFunctionText(t), write.left(2));
}

void WriteRequestTest::plain_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<bool>("plain");
    QTest::newRow("u16 1 0") << "u16" << "1" << "0" << true;
    // Scale and offset are compared as numbers, so "1.0" and "0.0" are as plain as "1" and "0".
    QTest::newRow("u16 1.0 0.0") << "u16" << "1.0" << "0.0" << true;
    QTest::newRow("u16 scaled") << "u16" << "0.1" << "0" << false;
    QTest::newRow("u16 offset") << "u16" << "1" << "3" << false;
    // An empty scale does not stand for 1.
    QTest::newRow("u16 scale empty") << "u16" << "" << "0" << false;
    // Scale 1 and offset 0 are not enough: s16 and coil are not plain even then.
    QTest::newRow("s16") << "s16" << "1" << "0" << false;
    QTest::newRow("coil") << "coil" << "1" << "0" << false;
}

void WriteRequestTest::plain()
{
    QFETCH(QString, type);
    QFETCH(QString, scale);
    QFETCH(QString, offset);
    QFETCH(bool, plain);
    WriteType t;
    QVERIFY(ParseWriteType(type, t));
    QCOMPARE(IsPlainWrite(t, scale, offset), plain);
}

void WriteRequestTest::namesReadBack()
{
    for (const QString& name : WriteTypeNames()) {
        WriteType t;
        QVERIFY(ParseWriteType(name, t));
        QCOMPARE(WriteTypeName(t), name);
    }
    WriteType t;
    QVERIFY(!ParseWriteType("bit", t));
    // The position in the list matters: u16 must stay first.
    QCOMPARE(WriteTypeNames().first(), QStringLiteral("u16"));
}

QTEST_MAIN(WriteRequestTest)
#include "WriteRequest_test.moc"
