// The log as other programs read it back, through the view log_lines and nothing of the
// station's code: each kind of line the station logs, recorded as a run records it (a
// read with its stamp and message, other lines on their own), comes back letter for
// letter in its colour, at its moment and in the log's order, through Qt's SQL driver
// and through SQLite's own interface, whatever the reader's time zone. The station's
// own reader gives the same lines.
#include "config/NodeRecord.h"
#include "history/HistoryStore.h"
#include "history/Verdict.h"
#include "polling/Judgement.h"
#include "polling/LogColours.h"
#include "polling/Stamp.h"
#include "tests/support/ExpectedLines.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <sqlite3.h>

namespace {

// 2024-05-14 15:30:00 UTC, 17:30:00 in Berlin, where the station runs.
constexpr qint64 T0 = 1'715'700'600'000;
constexpr QRgb Black = 0, Green = 0x008000, Red = 0xFF0000, Maroon = 0x800000;

void SetZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

// The view through Qt's SQLite driver, read-only, as a script or a report would.
std::vector<Line> ViewLines(const QString& path, const QString& where = QString())
{
    std::vector<Line> lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("view"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT time, colour, text FROM log_lines ") + where)) {
                while (query.next())
                    lines.push_back(
                        {query.value(0).toLongLong(), QRgb(query.value(1).toLongLong()), query.value(2).toString()});
            } else {
                lines.push_back({0, 0, QStringLiteral("query failed")});
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("view"));
    return lines;
}

// `select text from log_lines` through SQLite's own interface, in its UTF-8.
QStringList SqliteTexts(const QString& path)
{
    QStringList texts;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "select text from log_lines", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                       sqlite3_column_bytes(statement, 0));
    } else {
        texts << QStringLiteral("cannot read: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return texts;
}

std::vector<Line> StoreLines(HistoryStore& store)
{
    std::vector<Line> lines;
    for (const HistoryLine& line : store.Lines(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
        lines.push_back({line.time, line.colour, line.text});
    return lines;
}

qint64 Count(const QString& path, const QString& sql)
{
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(sql) && query.next())
            count = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

// A stamp as the station makes one at `time` on this machine's clock.
QString StampAt(qint64 time, StampForm form, const QString& dateFormat = QStringLiteral("dd.MM.yy"),
                const QString& separator = QStringLiteral(":"))
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(time);
    return FormatStamp(form, at.toString(dateFormat),
                       at.toString(QStringLiteral("hh:mm:ss").replace(QLatin1Char(':'), separator)));
}

NodeRecord Analog(const QString& name)
{
    NodeRecord r;
    r.node_name = name;
    r.node = 1;
    r.address = 1;
    r.command = 3;
    r.lower_limit = 100;
    r.upper_limit = 500;
    return r;
}

NodeRecord Switch(const QString& name, quint16 alarmOn)
{
    NodeRecord r = Analog(name);
    r.data_mode = 1;
    r.switch_signal_alarm_mode = alarmOn;
    return r;
}

NodeRecord NoAlarm(const QString& name)
{
    NodeRecord r = Analog(name);
    r.alarm_mode = 2;
    return r;
}

NodeRecord Remote(const QString& name)
{
    NodeRecord r = Analog(name);
    r.alarm_mode = 1;
    r.data_mode_addres = 10;
    r.lower_limit_addres = 11;
    r.upper_limit_addres = 12;
    return r;
}

} // namespace

// One entry of the log: a read with its stamp and message, or a line of its own.
struct Entry {
    bool read = true;
    HistoryRead row;
    QString stamp, message;
    QRgb colour = 0;
};
Q_DECLARE_METATYPE(Entry)

namespace {

// A read judged by the station's own judgement, logged with the stamp of its kind.
Entry Judged(NodeRecord record, std::optional<quint16> value, const QString& reason = QString(),
             const QString& stamp = QString(), qint64 time = T0)
{
    // The remote rule's registers: the data type (analog), then the limits, where the
    // record reads them; none when the device gives none.
    const RegisterReader rule = [](quint16, quint16 reg) -> std::optional<quint16> {
        if (reg == 10)
            return 0;
        if (reg == 11)
            return 100;
        return std::nullopt;
    };
    const NodeReading reading = JudgeNode(record, value, rule);
    Entry entry;
    entry.row = {
        time,  QStringLiteral("node_info1"), record.node_name, record.node, record.address, value, ReadVerdict(reading),
        reason};
    entry.stamp = stamp.isNull() ? StampAt(time, value ? StampForm::Read : StampForm::Failed) : stamp;
    entry.message = reading.Message();
    entry.colour = reading.colour.rgb() & 0xFFFFFF;
    return entry;
}

Entry Plain(const QString& text, QRgb colour, qint64 time = T0)
{
    Entry entry;
    entry.read = false;
    entry.row.time = time;
    entry.message = text;
    entry.colour = colour;
    return entry;
}

void RecordEntry(HistoryStore& store, const Entry& entry)
{
    if (entry.read)
        store.RecordRead(entry.row, entry.stamp, entry.message, entry.colour);
    else
        store.Record(HistoryLine{entry.row.time, entry.message, entry.colour});
}

std::vector<Line> ExpectedLines(const Entry& entry)
{
    if (!entry.read)
        return {{entry.row.time, entry.colour, entry.message}};
    return {{entry.row.time, Black, entry.stamp}, {entry.row.time, entry.colour, entry.message}};
}

} // namespace

class LogLinesTest : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void allKindsInOrder();
    void readWithSqliteItself();
    void anyReadersZone();
    void rangeOfTheView();
};

void LogLinesTest::kinds_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("message"); // as the log showed it
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("inReadRow"); // else kept as text

    const QString analog = QStringLiteral(
        "Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  ");
    const auto row = [](const char* name, const Entry& entry, const QString& message, QRgb colour, bool inRow) {
        QTest::newRow(name) << entry << message << colour << inRow;
    };
    // Each verdict's message, as the judgement words it.
    row("normal", Judged(Analog("Boiler temperature"), 250), "Boiler temperature:250" + analog, Green, true);
    row("alarm", Judged(Analog("Boiler temperature"), 820), "Boiler temperature:820" + analog, Red, true);
    row("padded value", Judged(Analog("Tank"), 120), "Tank:120            " + analog, Green, true);
    row("the value in the limits too", Judged(Analog("Tank"), 100), "Tank:100            " + analog, Green, true);
    row("zero", Judged(NoAlarm("Door"), 0), "Door:0              None alarm set     ", Green, true);
    row("the largest value", Judged(NoAlarm("Counter"), 65535), "Counter:65535       None alarm set     ", Green, true);
    row("alarm data not read", Judged(Remote("Pump pressure"), 250),
        "Pump pressure:250   Read alarm remotely     Date type:Analog  Lower limit:100 Upper limit:Read failed ",
        Maroon, true);
    row("switch in alarm", Judged(Switch("Door switch", 0), 65535),
        "Door switch:NO      Custom alarm setting    Date type:NO/NC     Alarm type:NO alarm    ", Red, true);
    row("switch at rest", Judged(Switch("Door switch", 0), 0),
        "Door switch:NC      Custom alarm setting    Date type:NO/NC     Alarm type:NO alarm    ", Green, true);
    row("switch data error", Judged(Switch("Door switch", 1), 7),
        "Door switch:Data errorCustom alarm setting    Date type:NO/NC     Alarm type:NC alarm    ", Maroon, true);
    // A failed read, with the reason the line gave.
    row("failed read", Judged(Analog("Flow meter"), std::nullopt, QStringLiteral("no answer")),
        "Flow meter:Read Failed        " + analog, Maroon, true);
    row("failed read, an exception", Judged(NoAlarm("Flow meter"), std::nullopt, "exception 2 (illegal data address)"),
        "Flow meter:Read Failed        None alarm set     ", Maroon, true);
    // Names in other scripts, also of characters beyond 16 bits, before the value.
    row("Chinese name", Judged(NoAlarm("锅炉温度"), 300), "锅炉温度:300            None alarm set     ", Green, true);
    row("Hebrew name", Judged(NoAlarm("מד זרימה"), 42), "מד זרימה:42         None alarm set     ", Green, true);
    row("emoji in the name", Judged(Analog("🔥 Kessel Süd"), 610), "🔥 Kessel Süd:610   " + analog, Red, true);
    row("digits in the name", Judged(NoAlarm("Tank 2"), 2), "Tank 2:2            None alarm set     ", Green, true);
    row("quotes in the name", Judged(NoAlarm("Boiler \"north\", 'east'"), 7),
        "Boiler \"north\", 'east':7None alarm set     ", Green, true);
    // Stamps of other systems' date and time formats.
    row("date of another locale",
        Judged(NoAlarm("Tank"), 5, {}, StampAt(T0, StampForm::Read, QStringLiteral("yyyy/M/d"))),
        "Tank:5              None alarm set     ", Green, true);
    row("another time separator",
        Judged(NoAlarm("Tank"), 5, {}, StampAt(T0, StampForm::Read, QStringLiteral("dd.MM.yy"), ".")),
        "Tank:5              None alarm set     ", Green, true);
    row("a date in Arabic digits", Judged(NoAlarm("Tank"), 5, {}, QStringLiteral("١٤‏/٥‏/٢٠٢٤  17:30:00")),
        "Tank:5              None alarm set     ", Green, true);
    row("a read before 1970",
        Judged(NoAlarm("Tank"), 5, {}, StampAt(-315'619'200'000, StampForm::Read), -315'619'200'000),
        "Tank:5              None alarm set     ", Green, true);
    // A date that looks like a time of day is one to the form: it gives the line back.
    row("a stamp with a date alone", Judged(NoAlarm("Tank"), 5, {}, QStringLiteral("14.05.24")),
        "Tank:5              None alarm set     ", Green, true);
    // A stamp that no form gives back: both lines kept as text, in their place.
    row("a stamp without a time of day", Judged(NoAlarm("Tank"), 5, {}, QStringLiteral("14/05/2024")),
        "Tank:5              None alarm set     ", Green, false);
    row("a stamp of separators that differ", Judged(NoAlarm("Tank"), 5, {}, QStringLiteral("[17:30.00]")),
        "Tank:5              None alarm set     ", Green, false);
    // Lines of no read.
    row("a plain line", Plain("Start of run", Black), "Start of run", Black, false);
    row("a maroon line", Plain("History unavailable: database is locked", Maroon),
        "History unavailable: database is locked", Maroon, false);
    row("a block read's list line", Plain("Data:read failure", Black), "Data:read failure", Black, false);
    row("an empty line", Plain(QString(), Black), QString(), Black, false);
    row("a pushed frame", Plain(QStringLiteral("[14.05.24 17:30:00]"), Black), "[14.05.24 17:30:00]", Black, false);
    row("a line in many scripts", Plain("Ünïcödé ✓ 锅炉 שלום 🔥 it's", Green), "Ünïcödé ✓ 锅炉 שלום 🔥 it's", Green,
        false);
}

void LogLinesTest::kinds()
{
    QFETCH(Entry, entry);
    QFETCH(QString, message);
    QFETCH(QRgb, colour);
    QFETCH(bool, inReadRow);
    // The judgement's own words, as the log showed them.
    QCOMPARE(entry.message, message);
    QCOMPARE(entry.colour, colour);

    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    const QString path = store.Path();
    // Between two lines of their own, which keep their places around it.
    store.Record(HistoryLine{entry.row.time - 1, QStringLiteral("before"), Black});
    RecordEntry(store, entry);
    store.Record(HistoryLine{entry.row.time + 1, QStringLiteral("after"), Black});
    QVERIFY(store.Commit() && store.Sync());

    std::vector<Line> expected{{entry.row.time - 1, Black, "before"}};
    for (const Line& line : ExpectedLines(entry))
        expected.push_back(line);
    expected.push_back({entry.row.time + 1, Black, "after"});
    QVERIFY(Same(ViewLines(path), expected));
    QVERIFY(Same(StoreLines(store), expected));
    // Kept in the read's row, or as text.
    QCOMPARE(Count(path, QStringLiteral("SELECT count(*) FROM log")), inReadRow ? 2 : qint64(expected.size()));
    if (entry.read) {
        // The row's value, verdict and reason are the read's.
        std::vector<HistoryRead> reads;
        QVERIFY(store.Reads({entry.row.section, entry.row.slave, entry.row.reg}, entry.row.time, entry.row.time,
                            [&reads](const HistoryRead& r) { reads.push_back(r); }));
        QCOMPARE(reads.size(), size_t(1));
        QCOMPARE(reads[0].value, entry.row.value);
        QCOMPARE(reads[0].verdict, entry.row.verdict);
        QCOMPARE(reads[0].reason, entry.row.reason);
        QCOMPARE(reads[0].nodeName, entry.row.nodeName);
    }
}

// Every kind in one history, interleaved: the view keeps the log's order across the
// lines kept as text and those kept in read rows, and shares the forms.
void LogLinesTest::allKindsInOrder()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    std::vector<Line> expected;
    qint64 time = T0;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<Entry> entries{
            Plain(QStringLiteral("Start of run"), Black, time),
            Judged(Analog(QStringLiteral("Boiler temperature")), quint16(250 + pass), {}, {}, time),
            Judged(Analog(QStringLiteral("🔥 Kessel Süd")), quint16(820 + pass), {}, {}, time + 10),
            Judged(NoAlarm(QStringLiteral("Flow meter")), std::nullopt, QStringLiteral("CRC error"), {}, time + 20),
            Plain(QStringLiteral("no answer"), Maroon, time + 20),
            Judged(Switch(QStringLiteral("Door"), 0), 65535, {}, {}, time + 30),
        };
        for (const Entry& entry : entries) {
            RecordEntry(store, entry);
            for (const Line& line : ExpectedLines(entry))
                expected.push_back(line);
        }
        // A batch per tick, as a run hands them over.
        QVERIFY(store.Commit());
        time += 1000;
    }
    QVERIFY(store.Sync());
    QVERIFY(Same(ViewLines(store.Path()), expected));
    QVERIFY(Same(StoreLines(store), expected));
    // Three passes of four reads: their stamps of two kinds and the messages that differ
    // only by their value share forms.
    QCOMPARE(Count(store.Path(), QStringLiteral("SELECT count(*) FROM forms")), 2 + 4);
    QCOMPARE(Count(store.Path(), QStringLiteral("SELECT count(*) FROM log")), 3 * 2);
}

// The command any operator can type: `sqlite3 history.sqlite 'select text from
// log_lines'`, through the library itself.
void LogLinesTest::readWithSqliteItself()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    const Entry first = Judged(Analog(QStringLiteral("锅炉温度")), 820);
    const Entry second = Judged(Analog(QStringLiteral("Flow meter")), std::nullopt, QStringLiteral("no answer"));
    store.Record(HistoryLine{T0, QStringLiteral("Start of run"), Black});
    RecordEntry(store, first);
    RecordEntry(store, second);
    QVERIFY(store.Commit() && store.Sync());
    QCOMPARE(
        SqliteTexts(store.Path()),
        (QStringList{"Start of run", "14.05.24  17:30:00", first.message, "  [14.05.24  17:30:00]", second.message}));
}

// The view has no time zone of its own: a reader anywhere gets the stamps the station
// logged where it ran.
void LogLinesTest::anyReadersZone()
{
    QTemporaryDir dir;
    std::vector<Line> expected;
    QString path;
    {
        SetZone("Asia/Kolkata");
        HistoryStore store;
        QVERIFY(store.Open(dir.path()));
        path = store.Path();
        for (int i = 0; i < 4; ++i) {
            // Across the station's midnight, half an hour off the hour from UTC.
            const qint64 time = T0 + (2 * 60 + 50) * 60 * 1000 + i * 20 * 60 * 1000;
            const Entry entry = Judged(NoAlarm(QStringLiteral("Tank")), quint16(i), {}, {}, time);
            RecordEntry(store, entry);
            for (const Line& line : ExpectedLines(entry))
                expected.push_back(line);
        }
        QVERIFY(store.Commit());
    }
    QCOMPARE(expected[0].text, QStringLiteral("14.05.24  23:50:00"));
    QCOMPARE(expected[2].text, QStringLiteral("15.05.24  00:10:00"));
    for (const char* zone : {"America/New_York", "UTC", "Pacific/Chatham"}) {
        SetZone(zone);
        QVERIFY2(Same(ViewLines(path), expected), zone);
    }
    SetZone("Europe/Berlin");
}

// The view's rows filtered by their moments keep the log's order.
void LogLinesTest::rangeOfTheView()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    std::vector<Line> expected;
    for (int i = 0; i < 10; ++i) {
        const qint64 time = T0 + i * 1000;
        const Entry entry = Judged(Analog(QStringLiteral("Tank")), quint16(200 + i), {}, {}, time);
        RecordEntry(store, entry);
        store.Record(HistoryLine{time, QStringLiteral("line %1").arg(i), Black});
        if (i >= 3 && i <= 6) {
            for (const Line& line : ExpectedLines(entry))
                expected.push_back(line);
            expected.push_back({time, Black, QStringLiteral("line %1").arg(i)});
        }
    }
    QVERIFY(store.Commit() && store.Sync());
    QVERIFY(Same(ViewLines(store.Path(), QStringLiteral("WHERE time BETWEEN %1 AND %2").arg(T0 + 3000).arg(T0 + 6000)),
                 expected));
}

int main(int argc, char** argv)
{
    SetZone("Europe/Berlin");
    QCoreApplication app(argc, argv);
    LogLinesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LogLines_test.moc"
