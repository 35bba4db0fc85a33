// CSV by RFC 4180 in UTF-8: quoting, the records of reads with their local times and
// offsets, and the file as written.
#include "history/CsvExport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

namespace {

// 2024-01-15 12:00:00 and 2024-07-15 12:00:00.250 UTC: winter and summer in Berlin.
constexpr qint64 Winter = 1'705'320'000'000;
// The 250 ms make a lost or rounded fraction show, which a whole second would hide.
constexpr qint64 Summer = 1'721'044'800'250;

} // namespace

class CsvExportTest : public QObject {
    Q_OBJECT
private slots:
    void field_data();
    void field();
    void localTime_data();
    void localTime();
    void record_data();
    void record();
    void engineeringRecord_data();
    void engineeringRecord();
    void file();
    void unwritableFile();
};

// A field is put in quotes when it holds a comma, a quote, a line feed or a carriage return, and
// each quote inside is doubled; other text passes unchanged, blanks at the ends included.
void CsvExportTest::field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Tank level"
                           << "Tank level";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks kept") << " padded  "
                                 << " padded  ";
    QTest::newRow("comma") << "Boiler, north"
                           << "\"Boiler, north\"";
    QTest::newRow("quote") << "6\" pipe"
                           << "\"6\"\" pipe\"";
    // Each of the two quotes is doubled to make four, and the enclosing pair makes six.
    QTest::newRow("only quotes") << "\"\""
                                 << "\"\"\"\"\"\"";
    QTest::newRow("line feed") << "two\nlines"
                               << "\"two\nlines\"";
    QTest::newRow("carriage return") << "two\r\nlines"
                                     << "\"two\r\nlines\"";
    QTest::newRow("CJK") << "锅炉温度"
                         << "锅炉温度";
    // The separator here is the ASCII comma before the 1; the full-width comma is another
    // character and comes back as it was.
    QTest::newRow("CJK with comma") << "锅炉，温度,1"
                                    << "\"锅炉，温度,1\"";
}

void CsvExportTest::field()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvField(text), field);
}

void CsvExportTest::localTime_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("text");
    // Noon UTC is 13:00 in Berlin in winter and 14:00 in summer, so the offset has to follow the
    // date. Both rows rely on the zone set in main.
    QTest::newRow("winter") << Winter << "2024-01-15T13:00:00.000+01:00";
    QTest::newRow("summer") << Summer << "2024-07-15T14:00:00.250+02:00";
}

void CsvExportTest::localTime()
{
    QFETCH(qint64, time);
    QFETCH(QString, text);
    QCOMPARE(IsoLocalTime(time), text);
    // The text names the same moment again.
    QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(), time);
}

void CsvExportTest::record_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value"); // -1: failed
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("record");
    // The reason and the unit are empty, which leaves three commas in a row before the raw
    // register: 250 is 00FA, padded to four hex digits.
    QTest::newRow("normal") << "Tank level" << 250 << "normal"
                            << ""
                            << "2024-01-15T13:00:00.000+01:00,Tank level,1,7,250,normal,,,00FA\r\n";
    // The largest value of a 16-bit register must not turn negative or lose a digit on its way
    // through the record.
    QTest::newRow("alarm at the top of the range") << "Boiler" << 65535 << "alarm"
                                                   << ""
                                                   << "2024-01-15T13:00:00.000+01:00,Boiler,1,7,65535,alarm,,,FFFF\r\n";
    // Without a value the value and raw columns are both empty, but their separators stay, so a
    // failed read still has nine columns.
    QTest::newRow("failed: no value") << "Flow meter" << -1 << "failed"
                                      << ""
                                      << "2024-01-15T13:00:00.000+01:00,Flow meter,1,7,,failed,,,\r\n";
    QTest::newRow("failed: no answer") << "Flow meter" << -1 << "failed"
                                       << "no answer"
                                       << "2024-01-15T13:00:00.000+01:00,Flow meter,1,7,,failed,no answer,,\r\n";
    QTest::newRow("failed: exception, quoted for its comma")
        << "Flow meter" << -1 << "failed"
        << "exception 2 (illegal data address), twice"
        << "2024-01-15T13:00:00.000+01:00,Flow meter,1,7,,failed,\"exception 2 (illegal data address), twice\",,\r\n";
    QTest::newRow("description") << "Pump" << 42 << "Read alarm remotely Lower limit:Read failed"
                                 << ""
                                 << "2024-01-15T13:00:00.000+01:00,Pump,1,7,42,"
                                    "Read alarm remotely Lower limit:Read failed,,,002A\r\n";
    // Zero is a real value, unlike a missing one: it is written as 0 and 0000.
    QTest::newRow("name with quotes and comma") << "Door \"A\", east" << 0 << "normal"
                                                << ""
                                                << "2024-01-15T13:00:00.000+01:00,\"Door \"\"A\"\", east\",1,7,0,"
                                                   "normal,,,0000\r\n";
}

void CsvExportTest::record()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, verdict);
    QFETCH(QString, reason);
    QFETCH(QString, record);
    // The raw registers are not given here, so the last column of the expected records comes from
    // the value itself.
    const HistoryRead read{Winter,  QStringLiteral("node_info1"),
                           name,    1,
                           7,       value < 0 ? std::nullopt : std::optional<quint16>(quint16(value)),
                           verdict, reason};
    QCOMPARE(CsvRecord(read), record);
}

// A typed node's record: its value with the node's decimals, its unit and the registers
// it came from in hex.
void CsvExportTest::engineeringRecord_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QList<int>>("raw");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("tail"); // from the value on
    // FF33 is 65331, as a signed number -205, and with a scale of 0.1 that is -20.5. The raw
    // column keeps the register as it was read.
    QTest::newRow("signed temperature") << -20.5 << QList<int>{0xFF33} << QStringLiteral("°C") << 1
                                        << "-20.5,normal,,°C,FF33\r\n";
    // High word first: 0x075B * 65536 + 0xCD15 = 123404288 + 52501 = 123456789.
    QTest::newRow("energy over two registers")
        << 123456789.0 << QList<int>{0x075B, 0xCD15} << "kWh" << 0 << "123456789,normal,,kWh,075B CD15\r\n";
    // The low word comes first, so the float is 0x47F12000, which is 123456. The raw column keeps
    // the order of the registers, and two decimals add the zeros.
    QTest::newRow("float in CDAB order, decimals of the node")
        << 123456.0 << QList<int>{0x2000, 0x47F1} << "m³/h" << 2 << "123456.00,normal,,m³/h,2000 47F1\r\n";
    // Decimals of -1 mean that none are told. The registers hold a 32-bit float near 0.1, but the
    // value arrives as the double 0.1 and must not gain digits.
    QTest::newRow("no decimals told: the shortest exact digits")
        << 0.1 << QList<int>{0x3DCC, 0xCCCD} << "" << -1 << "0.1,normal,,,3DCC CCCD\r\n";
    QTest::newRow("a unit with a comma is quoted")
        << 7.0 << QList<int>{0x0007} << "m, wet" << 0 << "7,normal,,\"m, wet\",0007\r\n";
    // With no raw registers the last column falls back to the value as one register, 250 as 00FA.
    QTest::newRow("a plain register: its value as its register") << 250.0 << QList<int>{} << "" << -1
                                                                 << "250,normal,,,00FA\r\n";
}

void CsvExportTest::engineeringRecord()
{
    QFETCH(double, value);
    QFETCH(QList<int>, raw);
    QFETCH(QString, unit);
    QFETCH(int, decimals);
    QFETCH(QString, tail);
    HistoryRead read{Winter, QStringLiteral("node_info1"), QStringLiteral("Meter"), 1, 7, value, Verdict::Normal, {}};
    for (const int word : raw)
        read.raw.push_back(quint16(word));
    // Time, name, slave and register are the same in each row, so the data gives only the part
    // from the value on.
    QCOMPARE(CsvRecord(read, {unit, decimals}), QStringLiteral("2024-01-15T13:00:00.000+01:00,Meter,1,7,") + tail);
}

void CsvExportTest::file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    CsvWriter writer;
    QVERIFY(writer.Open(path));
    // The line feed in the name puts one record on two lines of the file; only the quotes hold it
    // together for a reader.
    writer.Add({Winter, QStringLiteral("node_info1"), QStringLiteral("锅炉温度\n二号"), 2, 40, quint16(300),
                QStringLiteral("normal"), QString()});
    writer.Add({Summer, QStringLiteral("node_info1"), QStringLiteral("Quote \" and, comma"), 2, 40, std::nullopt,
                QStringLiteral("failed"), QStringLiteral("CRC error")});
    // Nothing is in place before the export is complete.
    QVERIFY(!QFile::exists(path));
    // Finish is what puts the file at its path: until it succeeds, nobody can find a half-written
    // export there.
    QVERIFY(writer.Finish());

    QFile file(path);
    // Opened without QIODevice::Text, so the \r\n ends are compared as the bytes in the file.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with the UTF-8 byte order mark. Its three bytes are skipped below before the
    // text is compared.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The writer adds the header itself, as the test gave it two reads only. Records end in \r\n,
    // while the line feed inside the quoted name stays a bare \n.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)),
             QStringLiteral("time,node,slave,register,value,verdict,reason,unit,raw\r\n"
                            "2024-01-15T13:00:00.000+01:00,\"锅炉温度\n二号\",2,40,300,normal,,,012C\r\n"
                            "2024-07-15T14:00:00.250+02:00,\"Quote \"\" and, comma\",2,40,,failed,CRC error,,\r\n"));
}

// The folder "missing" does not exist and the writer does not make it: Open itself must fail and
// leave a reason in Error, before a read is added.
void CsvExportTest::unwritableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/export.csv"));
    CsvWriter writer;
    QVERIFY(!writer.Open(path));
    QVERIFY(!writer.Error().isEmpty());
    QVERIFY(!QFile::exists(path));
}

int main(int argc, char** argv)
{
    // A zone with summer time, so that both offsets show.
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up the changed TZ here. It has to come before the tests run, as the
    // expected +01:00 and +02:00 would otherwise hold only on a machine whose own zone has the
    // same offsets.
    tzset();
    CsvExportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CsvExport_test.moc"
