// The decode preview: what a node's last registers give in every type and word order.
#include "tests/support/RegisterWords.h"
#include "values/DecodePreview.h"

#include <QTest>

namespace {

// The rows as "name=value", the node's own with a "*".
QStringList Rows(const std::vector<PreviewRow>& rows)
{
    QStringList out;
    // Builds one string for each row: name, "=", value, and a "*" only when the row is marked
    // current. A register value of 65331 read as u16 by a u16 node becomes "u16=65331*".
    for (const PreviewRow& r : rows)
        out << r.name + '=' + r.value + (r.current ? "*" : "");
    return out;
}

} // namespace

class DecodePreviewTest : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void fourRegisters();
    void lines();
};

void DecodePreviewTest::rows_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("registers");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("none yet") << "u16" << "ABCD" << 1.0 << "" << "" << QStringList{};
    // 0xFF33 is 65331 unsigned; read as signed it is 65331 - 65536 = -205. With a single register
    // just the two 16-bit types are offered.
    QTest::newRow("one register, signed and unsigned")
        << "u16" << "ABCD" << 1.0 << "" << "FF33" << QStringList{"u16=65331*", "s16=-205"};
    // The node's scale and unit go on each row, not just on the node's own type: 65331 x 0.1 =
    // 6533.1 and -205 x 0.1 = -20.5.
    QTest::newRow("scale and unit") << "s16" << "ABCD" << 0.1 << "°C" << "FF33"
                                    << QStringList{"u16=6533.1 °C", "s16=-20.5 °C*"};
    // The registers 2000 47F1 read as ABCD are 0x200047F1, as CDAB 0x47F12000 (123456 as a float),
    // as BADC 0x0020F147 and as DCBA 0xF1470020. The 16-bit rows use the first register alone,
    // 0x2000 = 8192.
    QTest::newRow("a float in each order")
        << "f32" << "CDAB" << 1.0 << ""
        << "2000 47F1"
        << QStringList{"u16=8192",
                       "s16=8192",
                       "u32 ABCD=536889329",
                       "u32 CDAB=1206984704",
                       "u32 BADC=2158919",
                       "u32 DCBA=4047962144",
                       "s32 ABCD=536889329",
                       "s32 CDAB=1206984704",
                       "s32 BADC=2158919",
                       "s32 DCBA=-247005152",
                       "f32 ABCD=0.00",
                       "f32 CDAB=123456.00*",
                       "f32 BADC=0.00",
                       "f32 DCBA=~-9.854027e29"};
    // 0x7FC00000 is a NaN as a float, yet the row stays in the list with words for its value. BADC
    // turns the same registers into 0xC07F0000, which is -3.984375 and shows as -3.98.
    QTest::newRow("not a number") << "u32" << "ABCD" << 1.0 << ""
                                  << "7FC0 0000"
                                  << QStringList{"u16=32704", "s16=32704", "u32 ABCD=2143289344*",
                                                 "u32 CDAB=32704", "u32 BADC=3229548544", "u32 DCBA=49279",
                                                 "s32 ABCD=2143289344", "s32 CDAB=32704", "s32 BADC=-1065418752",
                                                 "s32 DCBA=49279", "f32 ABCD=not a number",
                                                 "f32 CDAB=0.00", "f32 BADC=-3.98", "f32 DCBA=0.00"};
}

void DecodePreviewTest::rows()
{
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(double, scale);
    QFETCH(QString, unit);
    QFETCH(QString, registers);
    QFETCH(QStringList, rows);
    ValueKeys keys;
    QVERIFY(ParseDataType(type, keys.data_type));
    QVERIFY(ParseWordOrder(order, keys.word_order));
    keys.scale = scale;
    keys.unit = unit;
    const std::vector<quint16> words = Words(registers);
    const QStringList got = Rows(DecodePreview(keys, words));
    // The sizes are compared first because the loop indexes got by the positions of rows; QCOMPARE
    // leaves the test on a difference, so a shorter got is not read past its end.
    QCOMPARE(got.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // "~x": a number too long to write out, compared to 7 digits.
        const qsizetype tilde = rows[i].indexOf("=~");
        if (tilde < 0) {
            QCOMPARE(got[i], rows[i]);
            continue;
        }
        QCOMPARE(got[i].left(tilde + 1), rows[i].left(tilde + 1));
        const double expected = rows[i].mid(tilde + 2).toDouble();
        QVERIFY2(qAbs(got[i].mid(tilde + 1).toDouble() / expected - 1) < 1e-6, qPrintable(got[i]));
    }
    // The way back from registers to text must give the row's own spelling: upper case hex with
    // four digits, one space between registers, and nothing at all for an empty list.
    QCOMPARE(RegistersHex(words), registers);
}

// Four registers also give the 64-bit types; a node whose keys have a problem still sees
// what its registers could be.
void DecodePreviewTest::fourRegisters()
{
    ValueKeys keys;
    keys.data_type = DataType::U64;
    keys.word_order = WordOrder::DCBA;
    keys.undecodable = "word_order 'ABDC' is not ABCD, CDAB, BADC or DCBA";
    const std::vector<PreviewRow> rows = DecodePreview(keys, Words("FFFF FFFF FFFF FFFF"));
    // Two rows for u16 and s16, then three 32-bit types and three 64-bit types in four word orders
    // each.
    QCOMPARE(rows.size(), size_t(2 + 12 + 12));
    const QStringList all = Rows(rows);
    QVERIFY(all.contains("u64 ABCD=18446744073709551615"));
    // The "*" still follows data_type and word_order even though undecodable is set. All bits are
    // ones, so the value is the same in each order and only the mark tells the rows apart.
    QVERIFY(all.contains("u64 DCBA=18446744073709551615*"));
    QVERIFY(all.contains("s64 CDAB=-1"));
    QVERIFY(all.contains("f64 BADC=not a number"));
}

void DecodePreviewTest::lines()
{
    // Names are padded to the longest one, "f32 CDAB" with 8 characters, and two spaces follow, so
    // values start in one column. The current row ends in "  <"; the other has no trailing spaces.
    QCOMPARE(PreviewLines({{"u16", "65331", true}, {"f32 CDAB", "123456.00", false}}),
             (QStringList{"u16       65331  <", "f32 CDAB  123456.00"}));
}

QTEST_MAIN(DecodePreviewTest)
#include "DecodePreview_test.moc"
