// The history store on real database files in temporary folders: what is written comes
// back, batches, retention, the faults that make it unavailable, a second station in the
// same folder, a writer killed mid-run, a full disk, readers during a run, the first
// version's files converted and files that are not this version's left alone.
//
// The program doubles as that writer and as the second station: run with "writer",
// "hold" or "fill" and a folder it plays that part instead of running the tests.
#include "config/NodeRecord.h"
#include "history/HistoryStore.h"
#include "history/Verdict.h"
#include "polling/Judgement.h"
#include "polling/Stamp.h"
#include "tests/support/ExpectedLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <array>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 T0 = 1'700'000'000'000; // 2023-11-14, any fixed moment will do
const NodeKey Boiler{QStringLiteral("node_info2"), 1, 1};

HistoryRead Read(qint64 time, std::optional<quint16> value, const QString& verdict,
                 const QString& name = QStringLiteral("Boiler temperature"), const NodeKey& key = Boiler)
{
    return {time, key.section, name, key.slave, key.reg, value, verdict, {}};
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stamp and message lines of read number i at `time`, as a run logs them.
HistoryLine StampLine(qint64 time)
{
    return {time, QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("dd.MM.yy  hh:mm:ss")), 0};
}

HistoryLine MessageLine(qint64 time, qint64 i)
{
    return {time,
            QStringLiteral("Boiler temperature:%1").arg(i % 60000).leftJustified(20)
                + QStringLiteral("None alarm set     "),
            0x008000};
}

qsizetype CountReads(HistoryStore& store, const NodeKey& key = Boiler)
{
    return qsizetype(store.Points(key, 0, std::numeric_limits<qint64>::max()).size());
}

// The database's own verdict on the file, through a connection of its own.
QString IntegrityCheck(const QString& path)
{
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (!db.open())
            return QStringLiteral("cannot open");
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
            result = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// writer: records one read with its two log lines per 20 ms tick, as a run does (the
// clock's own time, the value its number), and says which it has handed over, until it
// is killed.
int Writer(const QString& folder)
{
    HistoryStore store;
    if (!store.Open(folder))
        return 2;
    for (qint64 i = 0;; ++i) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const HistoryLine message = MessageLine(now, i);
        store.RecordRead(Read(now, quint16(i % 60000), Verdict::Normal), StampLine(now).text, message.text,
                         message.colour);
        if (!store.Commit())
            return 3;
        Say("recorded " + QByteArray::number(i) + " at " + QByteArray::number(now));
        QTest::qWait(20);
    }
}

// hold: a station that has the history open, until it is killed.
int Hold(const QString& folder)
{
    HistoryStore store;
    if (!store.Open(folder))
        return 2;
    Say("open");
    for (;;)
        QThread::sleep(1);
}

// fill: records into a working folder on a file system that fills up (a small tmpfs,
// or the file size limited to `limit` bytes when that is not 0), one transaction per
// read, until the history is unavailable, then goes on recording as the station does.
// Says how many reads are in, what it was told, whether the failed transaction left the
// file as the last good one had, and waits for its input to close.
int Fill(const QString& folder, qint64 limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    HistoryStore store;
    QString reason;
    QObject::connect(&store, &HistoryStore::Unavailable, [&reason](const QString& why) { reason += why + ';'; });
    if (!store.Open(folder))
        return 2;
    if (limit > 0) {
        const rlimit small{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    const QString file = store.Path();
    QByteArray database, log;
    qint64 committed = 0;
    for (qint64 i = 0; i < 100000 && store.IsOpen(); ++i) {
        store.Record(Read(T0 + i * 1000, quint16(i), Verdict::Normal));
        store.Record(HistoryLine{T0 + i * 1000, QString(200, QLatin1Char('x')), 0});
        if (store.Commit() && store.Sync()) {
            committed = i + 1;
            database = Bytes(file);
            log = Bytes(file + QStringLiteral("-wal"));
        }
    }
    for (int i = 0; i < 10; ++i) {
        store.Record(Read(T0, 1, Verdict::Normal));
        store.Commit();
        store.Sync();
    }
    // The failed transaction may have left frames past the end of the log, which no
    // reader takes; the file and the log up to its last good frame are as they were.
    const bool unchanged = Bytes(file) == database && Bytes(file + QStringLiteral("-wal")).startsWith(log);
    Say("committed " + QByteArray::number(committed));
    Say("unavailable " + reason.toUtf8());
    Say(unchanged ? "unchanged" : "changed");
    std::getchar();
    return 0;
}

// A tmpfs of `size` bytes mounted on `folder` for as long as it lives; only root can.
struct SmallFileSystem {
    QString folder;
    bool mounted = false;
    SmallFileSystem(const QString& at, qint64 size) : folder(at)
    {
        mounted = geteuid() == 0
            && mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0,
                     QStringLiteral("size=%1").arg(size).toLatin1().constData())
                == 0;
    }
    bool Grow(qint64 size)
    {
        return mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT,
                     QStringLiteral("size=%1").arg(size).toLatin1().constData())
            == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
};

// Another program's connection to the file: a reader, or one that wants to write.
struct OtherProgram {
    QString name;
    QSqlDatabase db;
    explicit OtherProgram(const QString& path, const QString& connection = QStringLiteral("other")) : name(connection)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        db.open();
    }
    ~OtherProgram()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    qint64 Count(const QString& sql = QStringLiteral("SELECT count(*) FROM reads"))
    {
        QSqlQuery query(db);
        return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
    }
    bool Exec(const QString& sql) { return QSqlQuery(db).exec(sql); }
};

// The tables of the first version of the history, as it made them.
const char* const FirstVersion[] = {
    "PRAGMA journal_mode=WAL",
    "CREATE TABLE IF NOT EXISTS nodes(id INTEGER PRIMARY KEY, section TEXT NOT NULL, name TEXT NOT NULL, "
    "slave INTEGER NOT NULL, register INTEGER NOT NULL, UNIQUE(section, name, slave, register))",
    "CREATE TABLE IF NOT EXISTS reads(time INTEGER NOT NULL, node INTEGER NOT NULL REFERENCES nodes(id), "
    "value INTEGER, verdict TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS reads_by_node ON reads(node, time)",
    "CREATE TABLE IF NOT EXISTS log(time INTEGER NOT NULL, colour INTEGER NOT NULL, line TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS log_by_time ON log(time)",
    "PRAGMA user_version=1",
};

// The tables of the second version of the history, as it made them: the forms of a
// read's lines held the whole text and the place (in UTF-16 units) of the part left out.
const char* const SecondVersion[] = {
    "PRAGMA page_size=1024",
    "PRAGMA journal_mode=WAL",
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, section TEXT NOT NULL, name TEXT NOT NULL, "
    "slave INTEGER NOT NULL, register INTEGER NOT NULL, UNIQUE(section, name, slave, register))",
    "CREATE TABLE words(id INTEGER PRIMARY KEY, word TEXT NOT NULL UNIQUE)",
    "CREATE TABLE forms(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, text TEXT NOT NULL, "
    "colour INTEGER NOT NULL, at INTEGER NOT NULL, separator INTEGER NOT NULL, shift INTEGER NOT NULL)",
    "CREATE TABLE reads(node INTEGER NOT NULL, time INTEGER NOT NULL, seq INTEGER NOT NULL, value INTEGER, "
    "verdict INTEGER NOT NULL, reason INTEGER, stamp INTEGER, stamp_lag INTEGER, message INTEGER, "
    "message_lag INTEGER, PRIMARY KEY(node, time, seq)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS log(time INTEGER NOT NULL, colour INTEGER NOT NULL, line TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS log_by_time ON log(time)",
    "CREATE TABLE state(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE VIEW read_rows AS SELECT r.time AS time, n.section AS section, n.name AS name, n.slave AS slave, "
    "n.register AS register, r.value AS value, v.word AS verdict, w.word AS reason FROM reads r "
    "JOIN nodes n ON n.id = r.node JOIN words v ON v.id = r.verdict LEFT JOIN words w ON w.id = r.reason",
    "INSERT INTO state(key, value) VALUES('seq', 100)",
    "PRAGMA application_id=1398033992",
    "PRAGMA user_version=2",
};

std::vector<Line> LinesOf(const std::vector<HistoryLine>& lines)
{
    std::vector<Line> out;
    for (const HistoryLine& line : lines)
        out.push_back({line.time, line.colour, line.text});
    return out;
}

// The log as another program reads it, through the view and nothing of the station's.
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
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("view"));
    return lines;
}

qint64 FolderBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT
private slots:
    void writesWhatComesBack();
    void keptAfterReopening();
    void nodeFollowedAcrossRenames();
    void rowsWaitForTheCommit();
    void rowsOutsideATickAreCommittedOnReturn();
    void retention_data();
    void retention();
    void unusableFolder_data();
    void unusableFolder();
    void corruptFile();
    void secondStationInTheSameProcess();
    void secondStationInAnotherProcess();
    void killedMidRun();
    void diskFull_data();
    void diskFull();
    void readerDuringARun();
    void logStaysSmallWhileReadersComeAndGo();
    void firstVersionMigrated();
    void secondVersionMigrated();
    void filesNotOursLeftAlone_data();
    void filesNotOursLeftAlone();
    void reasonsKept();
    void engineeringValuesAndRawKept_data();
    void engineeringValuesAndRawKept();
    void thirdVersionMigrated();
    void trendReducedOnTheStoresThread();
    void bytesPerRead_data();
    void bytesPerRead();

private:
    QProcess* StartPart(const QString& part, const QStringList& args, const QByteArray& until);
};

void HistoryStoreTest::writesWhatComesBack()
{
    QTemporaryDir dir;
    HistoryStore store;
    QSignalSpy committed(&store, &HistoryStore::ReadsCommitted);
    QVERIFY(store.Open(dir.path()));
    QCOMPARE(store.Path(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("history/history.sqlite"))));
    QVERIFY(QFile::exists(store.Path()));

    const QString description = QStringLiteral("Read alarm remotely Lower limit:Read failed");
    store.Record(Read(T0, 250, Verdict::Normal));
    store.Record(Read(T0 + 1000, 820, Verdict::Alarm));
    store.Record(Read(T0 + 2000, 300, description));
    store.Record(Read(T0 + 3000, std::nullopt, Verdict::Failed));
    store.Record(Read(T0 + 4000, 65535, Verdict::Normal));
    store.Record(Read(T0 + 1500, 17, Verdict::Normal, QStringLiteral("Spare"), {QStringLiteral("node_info6"), 1, 3}));
    store.Record(HistoryLine{T0, QStringLiteral("14.11.23  23:13:20"), 0});
    store.Record(HistoryLine{T0, QStringLiteral("Boiler temperature:820"), 0xFF0000});
    QVERIFY(store.Commit());
    QCOMPARE(store.Pending(), 0);
    QVERIFY(store.Sync());
    QCOMPARE(committed.size(), 1);
    QCOMPARE(committed.at(0).at(0).toLongLong(), store.LastBatch());
    QCOMPARE(committed.at(0).at(1).value<QList<HistoryRead>>().size(), 6);

    const std::vector<TrendPoint> points = store.Points(Boiler, T0, T0 + 4000);
    const std::vector<TrendPoint> expected{{T0, 250, TrendKind::Normal},
                                           {T0 + 1000, 820, TrendKind::Alarm},
                                           {T0 + 2000, 300, TrendKind::Other},
                                           {T0 + 3000, 0, TrendKind::Failed},
                                           {T0 + 4000, 65535, TrendKind::Normal}};
    QCOMPARE(points, expected);
    QCOMPARE(store.Points(Boiler, T0 + 500, T0 + 2000).size(), size_t(2));

    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads(Boiler, T0, T0 + 4000, [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QCOMPARE(reads.size(), size_t(5));
    QCOMPARE(reads[2].verdict, description);
    QCOMPARE(reads[2].nodeName, QStringLiteral("Boiler temperature"));
    QCOMPARE(reads[2].section, QStringLiteral("node_info2"));
    QCOMPARE(reads[2].slave, quint16(1));
    QCOMPARE(reads[2].reg, quint16(1));
    QCOMPARE(reads[3].value, std::nullopt);
    QCOMPARE(reads[3].verdict, Verdict::Failed);
    QCOMPARE(reads[4].value, std::optional<quint16>(65535));

    const std::vector<HistoryLine> lines = store.Lines(T0, T0);
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[1].text, QStringLiteral("Boiler temperature:820"));
    QCOMPARE(lines[1].colour, QRgb(0xFF0000));
}

void HistoryStoreTest::keptAfterReopening()
{
    QTemporaryDir dir;
    {
        HistoryStore store;
        QVERIFY(store.Open(dir.path()));
        store.Record(Read(T0, 1, Verdict::Normal));
        QVERIFY(store.Commit());
        // Pending rows are committed when the station closes.
        store.Record(Read(T0 + 1000, 2, Verdict::Normal));
    }
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    QCOMPARE(CountReads(store), 2);
    store.Record(Read(T0 + 2000, 3, Verdict::Normal));
    QVERIFY(store.Commit());
    QCOMPARE(CountReads(store), 3);
}

void HistoryStoreTest::nodeFollowedAcrossRenames()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    store.Record(Read(T0, 1, Verdict::Normal, QStringLiteral("Boiler")));
    store.Record(Read(T0 + 2000, 3, Verdict::Normal, QStringLiteral("Boiler temperature")));
    store.Record(Read(T0 + 1000, 2, Verdict::Normal, QStringLiteral("Boiler")));
    // The same section reading another register is another quantity.
    store.Record(Read(T0 + 1500, 9, Verdict::Normal, QStringLiteral("Boiler"), {Boiler.section, 1, 7}));
    QVERIFY(store.Commit());
    const std::vector<TrendPoint> points = store.Points(Boiler, T0, T0 + 2000);
    QCOMPARE(points.size(), size_t(3));
    QCOMPARE(points[0].value, quint16(1));
    QCOMPARE(points[1].value, quint16(2));
    QCOMPARE(points[2].value, quint16(3));
    std::vector<QString> names;
    QVERIFY(store.Reads(Boiler, T0, T0 + 2000, [&names](const HistoryRead& r) { names.push_back(r.nodeName); }));
    QCOMPARE(names, (std::vector<QString>{"Boiler", "Boiler", "Boiler temperature"}));
}

void HistoryStoreTest::rowsWaitForTheCommit()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    store.Record(Read(T0, 1, Verdict::Normal));
    store.Record(HistoryLine{T0, QStringLiteral("line"), 0});
    QCOMPARE(store.Pending(), 2);
    QCOMPARE(CountReads(store), 0);
    QVERIFY(store.Commit());
    QCOMPARE(CountReads(store), 1);
    QVERIFY(store.Sync());
    // Nothing pending: a commit is no transaction at all and tells nobody.
    QSignalSpy committed(&store, &HistoryStore::ReadsCommitted);
    QVERIFY(store.Commit());
    QVERIFY(store.Sync());
    QCOMPARE(committed.size(), 0);
}

void HistoryStoreTest::rowsOutsideATickAreCommittedOnReturn()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    store.Record(HistoryLine{T0, QStringLiteral("[14.11.23 23:13:20]"), 0});
    store.Record(Read(T0, 1, Verdict::Normal));
    QCOMPARE(store.Pending(), 2);
    QTRY_COMPARE(store.Pending(), 0);
    QCOMPARE(CountReads(store), 1);
    QCOMPARE(store.Lines(T0, T0).size(), size_t(1));
}

// Rows one day apart, from 0 to 9 days old; the cutoff removes the older ones of both
// kinds for every node and keeps the rest.
void HistoryStoreTest::retention_data()
{
    QTest::addColumn<qint64>("cutoffAge"); // days before "now"
    QTest::addColumn<int>("kept");         // rows per node and log lines kept
    QTest::newRow("keeps the last 3 days") << qint64(3) << 4;
    QTest::newRow("row exactly at the cutoff stays") << qint64(0) << 1;
    QTest::newRow("all younger") << qint64(20) << 10;
}

void HistoryStoreTest::retention()
{
    QFETCH(qint64, cutoffAge);
    QFETCH(int, kept);
    constexpr qint64 Day = 24 * 60 * 60 * 1000;
    const qint64 now = T0 + 9 * Day;
    const NodeKey other{QStringLiteral("node_info1"), 1, 0};
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    for (int age = 0; age < 10; ++age) {
        store.Record(Read(now - age * Day, quint16(age), Verdict::Normal));
        store.Record(Read(now - age * Day, quint16(age), Verdict::Normal, QStringLiteral("Tank"), other));
        store.Record(HistoryLine{now - age * Day, QString::number(age), 0});
    }
    QVERIFY(store.Commit());
    store.DeleteBefore(now - cutoffAge * Day);
    for (const NodeKey& key : {Boiler, other}) {
        const std::vector<TrendPoint> points = store.Points(key, 0, now);
        QCOMPARE(int(points.size()), kept);
        for (const TrendPoint& p : points)
            QVERIFY(p.time >= now - cutoffAge * Day);
    }
    QCOMPARE(int(store.Lines(0, now).size()), kept);
    // The store goes on recording after the deletion.
    store.Record(Read(now + 1, 1, Verdict::Normal));
    QVERIFY(store.Commit());
    QCOMPARE(CountReads(store), kept + 1);
}

void HistoryStoreTest::unusableFolder_data()
{
    QTest::addColumn<QString>("inTheWay"); // what stands where the store wants to write
    QTest::addColumn<QString>("reason");
    QTest::newRow("history is a file") << "history"
                                       << "cannot make the folder";
    QTest::newRow("the database is a folder") << "history/history.sqlite/"
                                              << "unable to open database file";
}

// Made so that it holds for a user who may write anywhere, too.
void HistoryStoreTest::unusableFolder()
{
    QFETCH(QString, inTheWay);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (inTheWay.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir(dir.path()).mkpath(inTheWay));
    } else {
        QFile file(dir.filePath(inTheWay));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    HistoryStore store;
    QSignalSpy unavailable(&store, &HistoryStore::Unavailable);
    QVERIFY(!store.Open(dir.path()));
    QVERIFY(!store.IsOpen());
    QVERIFY2(store.Error().contains(reason), qPrintable(store.Error()));
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(unavailable.at(0).at(0).toString(), store.Error());
    // Recording goes on without a word or a crash.
    store.Record(Read(T0, 1, Verdict::Normal));
    QCOMPARE(store.Pending(), 0);
    QVERIFY(!store.Commit());
    QVERIFY(store.Points(Boiler, 0, T0).empty());
    QCOMPARE(unavailable.size(), 1);
}

void HistoryStoreTest::corruptFile()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("history"));
    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    const QByteArray garbage = QByteArray("not a database at all, ").repeated(200);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    HistoryStore store;
    QVERIFY(!store.Open(dir.path()));
    QVERIFY2(store.Error().contains(QLatin1String("not a database")), qPrintable(store.Error()));
    // The operator's file is left as it was, for whoever looks into it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
}

void HistoryStoreTest::secondStationInTheSameProcess()
{
    QTemporaryDir dir;
    HistoryStore first;
    QVERIFY(first.Open(dir.path()));
    first.Record(Read(T0, 1, Verdict::Normal));
    QVERIFY(first.Commit());

    HistoryStore second;
    QSignalSpy unavailable(&second, &HistoryStore::Unavailable);
    QVERIFY(!second.Open(dir.path()));
    QCOMPARE(second.Error(),
             QStringLiteral("used by another station (process %1)").arg(QCoreApplication::applicationPid()));
    QCOMPARE(unavailable.size(), 1);
    second.Record(Read(T0 + 1000, 2, Verdict::Normal));
    QVERIFY(!second.Commit());

    // The first goes on as if nothing had happened.
    first.Record(Read(T0 + 2000, 3, Verdict::Normal));
    QVERIFY(first.Commit());
    QCOMPARE(CountReads(first), 2);
    first.DeleteBefore(T0 + 1);
    QCOMPARE(CountReads(first), 1);
}

QProcess* HistoryStoreTest::StartPart(const QString& part, const QStringList& args, const QByteArray& until)
{
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), QStringList{part} + args);
    if (!process->waitForStarted(10000))
        return nullptr;
    QByteArray output;
    while (!output.contains(until)) {
        if (!process->waitForReadyRead(10000))
            return nullptr;
        output += process->readAll();
    }
    process->setProperty("said", output);
    return process;
}

void HistoryStoreTest::secondStationInAnotherProcess()
{
    QTemporaryDir dir;
    QProcess* first = StartPart(QStringLiteral("hold"), {dir.path()}, "open");
    QVERIFY(first);
    HistoryStore second;
    QVERIFY(!second.Open(dir.path()));
    QCOMPARE(second.Error(), QStringLiteral("used by another station (process %1)").arg(first->processId()));
    // Other programs read the file while a station has it.
    QCOMPARE(IntegrityCheck(dir.filePath(QStringLiteral("history/history.sqlite"))), QStringLiteral("ok"));
    // The lock goes with the process that held it, however it ends.
    first->kill();
    QVERIFY(first->waitForFinished(10000));
    QVERIFY2(second.Open(dir.path()), qPrintable(second.Error()));
    second.Record(Read(T0, 1, Verdict::Normal));
    QVERIFY(second.Commit());
}

void HistoryStoreTest::killedMidRun()
{
    QTemporaryDir dir;
    QProcess* writer = StartPart(QStringLiteral("writer"), {dir.path()}, "recorded 400 ");
    QVERIFY(writer);
    const qint64 killed = QDateTime::currentMSecsSinceEpoch();
    writer->kill();
    QVERIFY(writer->waitForFinished(10000));
    // What it had handed over more than 5 s before it was killed.
    qint64 old = 0, recorded = 0;
    for (const QByteArray& line : (writer->property("said").toByteArray() + writer->readAll()).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4 || words[0] != "recorded")
            continue;
        recorded = std::max(recorded, words[1].toLongLong() + 1);
        if (words[3].toLongLong() <= killed - 5000)
            old = std::max(old, words[1].toLongLong() + 1);
    }
    QVERIFY(old > 0);

    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
    HistoryStore store;
    QVERIFY2(store.Open(dir.path()), qPrintable(store.Error()));
    // At most the last 5 s are lost, and what is there has no holes.
    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads(Boiler, 0, std::numeric_limits<qint64>::max(),
                        [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QVERIFY2(qsizetype(reads.size()) >= old && qsizetype(reads.size()) <= recorded,
             qPrintable(
                 QStringLiteral("%1 reads, %2 older than 5 s, %3 recorded").arg(reads.size()).arg(old).arg(recorded)));
    for (size_t i = 0; i < reads.size(); ++i)
        QCOMPARE(reads[i].value, std::optional<quint16>(quint16(i)));
    // Each with its two lines, letter for letter.
    const std::vector<HistoryLine> lines = store.Lines(0, std::numeric_limits<qint64>::max());
    QCOMPARE(lines.size(), 2 * reads.size());
    for (size_t i = 0; i < reads.size(); ++i) {
        QCOMPARE(lines[2 * i].text, StampLine(reads[i].time).text);
        QCOMPARE(lines[2 * i + 1].text, MessageLine(reads[i].time, qint64(i)).text);
        QCOMPARE(lines[2 * i + 1].colour, QRgb(0x008000));
    }
    store.Record(Read(T0 - 1, 1, Verdict::Normal));
    QVERIFY(store.Commit());
    QCOMPARE(CountReads(store), qsizetype(reads.size()) + 1);
}

void HistoryStoreTest::diskFull_data()
{
    QTest::addColumn<bool>("tmpfs"); // else the file size limited, which needs no root
    QTest::newRow("a full tmpfs") << true;
    QTest::newRow("the file size limit") << false;
}

void HistoryStoreTest::diskFull()
{
    QFETCH(bool, tmpfs);
    QTemporaryDir dir;
    std::optional<SmallFileSystem> small;
    if (tmpfs) {
        small.emplace(dir.path(), 512 * 1024);
        if (!small->mounted)
            QSKIP("no tmpfs can be mounted here; the file size limit fills the disk instead");
    }
    QProcess fill;
    fill.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("fill"), dir.path(), tmpfs ? QStringLiteral("0") : QStringLiteral("262144")});
    QByteArray said;
    while (said.count('\n') < 3 && fill.waitForReadyRead(60000))
        said += fill.readAllStandardOutput();
    const QList<QByteArray> lines = said.split('\n');
    QCOMPARE(lines.size(), 4);
    const qint64 committed = lines[0].mid(10).toLongLong();
    QVERIFY(committed > 0);
    // Told once, whatever was recorded afterwards.
    QVERIFY2(lines[1].startsWith("unavailable ") && lines[1].count(';') == 1, lines[1].constData());
    QCOMPARE(lines[2], QByteArray("unchanged"));

    // The failed transaction is undone at once: while that station still runs, the
    // file is free for another program to write.
    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    {
        OtherProgram other(path);
        QVERIFY(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(other.Exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(other.Count(), committed);
    }
    fill.closeWriteChannel();
    QVERIFY(fill.waitForFinished(10000));
    QCOMPARE(fill.exitCode(), 0);

    if (small)
        QVERIFY(small->Grow(4 * 1024 * 1024));
    QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
    HistoryStore store;
    QVERIFY2(store.Open(dir.path()), qPrintable(store.Error()));
    QCOMPARE(CountReads(store), committed);
}

void HistoryStoreTest::readerDuringARun()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    for (int i = 0; i < 10; ++i)
        store.Record(Read(T0 + i * 1000, quint16(i), Verdict::Normal));
    QVERIFY(store.Commit() && store.Sync());

    // A reader in a long read transaction sees what was committed when it began...
    OtherProgram reader(store.Path());
    QVERIFY(reader.Exec(QStringLiteral("BEGIN")));
    QCOMPARE(reader.Count(), 10);
    QCOMPARE(reader.Count(QStringLiteral("SELECT count(*) FROM read_rows WHERE name = 'Boiler temperature'")), 10);
    // ...and the station's writes go on meanwhile, many of them.
    QSignalSpy unavailable(&store, &HistoryStore::Unavailable);
    for (int batch = 0; batch < 200; ++batch) {
        for (int i = 0; i < 50; ++i)
            store.Record(Read(T0 + 10000 + (batch * 50 + i) * 1000, quint16(i), Verdict::Normal));
        QVERIFY(store.Commit() && store.Sync());
    }
    QCOMPARE(unavailable.size(), 0);
    QCOMPARE(reader.Count(), 10);
    QVERIFY(reader.Exec(QStringLiteral("COMMIT")));
    QCOMPARE(reader.Count(), 10 + 200 * 50);
    QCOMPARE(CountReads(store), 10 + 200 * 50);
}

void HistoryStoreTest::logStaysSmallWhileReadersComeAndGo()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    const QString log = store.Path() + QStringLiteral("-wal");
    OtherProgram reader(store.Path());
    qint64 largest = 0;
    // 60,000 reads with a long line each: some 30 MB through the log.
    for (int batch = 0; batch < 300; ++batch) {
        for (int i = 0; i < 200; ++i) {
            const qint64 time = T0 + (batch * 200 + i) * 100;
            store.Record(Read(time, quint16(i), Verdict::Normal));
            store.Record(HistoryLine{time, QString(300, QLatin1Char('x')), 0});
        }
        // A reader that looks in now and then, for a while: over a third of the writes.
        if (batch % 3 == 0)
            QVERIFY(reader.Exec(QStringLiteral("BEGIN")) && reader.Count() >= 0);
        QVERIFY(store.Commit() && store.Sync());
        if (batch % 3 == 0)
            QVERIFY(reader.Exec(QStringLiteral("COMMIT")));
        largest = std::max(largest, QFileInfo(log).size());
    }
    QVERIFY2(largest <= 8 * 1024 * 1024, qPrintable(QString::number(largest)));
    QVERIFY(largest > 0);
}

void HistoryStoreTest::firstVersionMigrated()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("history"));
    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    {
        OtherProgram first(path);
        for (const char* statement : FirstVersion)
            QVERIFY2(first.Exec(QString::fromLatin1(statement)), statement);
        QVERIFY(first.Exec(
            QStringLiteral("INSERT INTO nodes VALUES(1, 'node_info2', 'Boiler', 1, 1), "
                           "(2, 'node_info2', 'Boiler temperature', 1, 1), (3, 'node_info6', 'Spare', 1, 3)")));
        QVERIFY(first.Exec(QStringLiteral("INSERT INTO reads VALUES(%1, 1, 250, 'normal'), (%2, 3, 17, 'normal'), "
                                          "(%3, 2, 820, 'alarm'), (%4, 2, NULL, 'failed'), "
                                          "(%5, 2, 300, 'Read alarm remotely Lower limit:Read failed')")
                               .arg(T0)
                               .arg(T0 + 500)
                               .arg(T0 + 1000)
                               .arg(T0 + 2000)
                               .arg(T0 + 3000)));
        QVERIFY(first.Exec(QStringLiteral("INSERT INTO log VALUES(%1, 0, '14.11.23  23:13:20'), "
                                          "(%1, 16711680, 'Boiler temperature:820'), (%2, 0, 'later')")
                               .arg(T0)
                               .arg(T0 + 5000)));
    }
    HistoryStore store;
    QVERIFY2(store.Open(dir.path()), qPrintable(store.Error()));
    const std::vector<TrendPoint> expected{{T0, 250, TrendKind::Normal},
                                           {T0 + 1000, 820, TrendKind::Alarm},
                                           {T0 + 2000, 0, TrendKind::Failed},
                                           {T0 + 3000, 300, TrendKind::Other}};
    QCOMPARE(store.Points(Boiler, 0, T0 + 10000), expected);
    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads(Boiler, 0, T0 + 10000, [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QCOMPARE(reads.size(), size_t(4));
    QCOMPARE(reads[0].nodeName, QStringLiteral("Boiler"));
    QCOMPARE(reads[3].verdict, QStringLiteral("Read alarm remotely Lower limit:Read failed"));
    QCOMPARE(CountReads(store, {QStringLiteral("node_info6"), 1, 3}), 1);
    std::vector<HistoryLine> lines = store.Lines(0, T0 + 10000);
    QCOMPARE(lines.size(), size_t(3));
    QCOMPARE(lines[1].text, QStringLiteral("Boiler temperature:820"));
    QCOMPARE(lines[1].colour, QRgb(0xFF0000));
    // It records on as this version does, the old lines first.
    store.RecordRead(Read(T0 + 6000, 7, Verdict::Normal), StampLine(T0 + 6000).text, MessageLine(T0 + 6000, 7).text,
                     MessageLine(T0 + 6000, 7).colour);
    QVERIFY(store.Commit());
    lines = store.Lines(0, T0 + 10000);
    QCOMPARE(lines.size(), size_t(5));
    QCOMPARE(lines[2].text, QStringLiteral("later"));
    QCOMPARE(lines[4].text, MessageLine(T0 + 6000, 7).text);
    // Other programs read the same through the view.
    QVERIFY(Same(ViewLines(path), LinesOf(lines)));
    QCOMPARE(CountReads(store), 5);
    QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
    OtherProgram reader(path, QStringLiteral("reader"));
    QCOMPARE(reader.Count(QStringLiteral("PRAGMA user_version")), HistoryWriter::Version);
}

// A history of the second version: converted in place at the opening, its lines the same
// letter for letter to the station's reader as they were, and to plain SQL through the
// view; it records on with the forms it had.
void HistoryStoreTest::secondVersionMigrated()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("history"));
    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    const QString analog = QStringLiteral(
        "Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  ");
    // A name of characters beyond 16 bits before the value: the old place counted them
    // twice.
    const QString kessel = QStringLiteral("🔥 Kessel 锅炉:");
    const QString none = QStringLiteral("     None alarm set     ");
    {
        OtherProgram second(path);
        for (const char* statement : SecondVersion)
            QVERIFY2(second.Exec(QString::fromLatin1(statement)), statement);
        QVERIFY(second.Exec(QStringLiteral("INSERT INTO nodes VALUES(1, 'node_info2', 'Boiler temperature', 1, 1), "
                                           "(2, 'node_info7', '%1', 1, 4), (3, 'node_info3', 'Door', 1, 2)")
                                .arg(kessel.chopped(1))));
        QVERIFY(second.Exec(
            QStringLiteral("INSERT INTO words VALUES(1, 'normal'), (2, 'alarm'), (3, 'failed'), (4, 'no answer')")));
        QSqlQuery forms(second.db);
        QVERIFY(forms.prepare(QStringLiteral("INSERT INTO forms VALUES(?, ?, ?, ?, ?, ?, ?)")));
        const QVariantList rows[] = {
            {1, 2, "14.11.23  ", 0, 10, int(':'), 3600},
            {2, 1, "Boiler temperature:" + analog, 0xFF0000, 19, 0, 0},
            {3, 2, "  [14.11.23  ]", 0, 13, int(':'), 3600},
            {4, 0, "Boiler temperature:Read FailedNone alarm set     ", 0x800000, 0, 0, 0},
            {5, 1, kessel + none, 0x008000, int(kessel.size()), 0, 0},
            {6, 2, "2023/11/14 ", 0, 11, int('.'), 3600},
            // A literal form's text stands whole, whatever its place said.
            {7, 0, "Door:NO             Custom alarm setting    ", 0xFF0000, 5, 0, 0},
        };
        for (const QVariantList& row : rows) {
            for (int i = 0; i < row.size(); ++i)
                forms.bindValue(i, row[i]);
            QVERIFY2(forms.exec(), qPrintable(forms.lastError().text()));
        }
        QVERIFY(second.Exec(QStringLiteral("INSERT INTO reads VALUES(3, %1, 2, 65535, 2, NULL, 1, 0, 7, 0), "
                                           "(1, %2, 10, 820, 2, NULL, 1, 0, 2, 0), "
                                           "(1, %3, 12, NULL, 3, 4, 3, 5, 4, 3), "
                                           "(2, %4, 15, 17, 1, NULL, 6, 1500, 5, 0), "
                                           "(1, %5, 18, 5, 1, NULL, NULL, NULL, NULL, NULL)")
                                .arg(T0 - 100000)
                                .arg(T0)
                                .arg(T0 + 1000)
                                .arg(T0 + 2000)
                                .arg(T0 + 3000)));
        QVERIFY(second.Exec(QStringLiteral("INSERT INTO log(rowid, time, colour, line) VALUES(1, %1, 0, 'Start'), "
                                           "(14, %2, 8388608, 'History unavailable: disk full'), "
                                           "(17, %3, 0, 'ünïcödé ✓')")
                                .arg(T0 - 200000)
                                .arg(T0 + 1500)
                                .arg(T0 + 2500)));
    }
    // As the second version's reader gave them back (T0 is 22:13:20 UTC, the stamps an
    // hour ahead).
    const std::vector<Line> expected{
        {T0 - 200000, 0, "Start"},
        {T0 - 100000, 0, "14.11.23  23:11:40"},
        {T0 - 100000, 0xFF0000, "Door:NO             Custom alarm setting    "},
        {T0, 0, "14.11.23  23:13:20"},
        {T0, 0xFF0000, "Boiler temperature:820" + analog},
        {T0 + 995, 0, "  [14.11.23  23:13:20]"},
        {T0 + 997, 0x800000, "Boiler temperature:Read FailedNone alarm set     "},
        {T0 + 1500, 0x800000, "History unavailable: disk full"},
        {T0 + 500, 0, "2023/11/14 23.13.20"},
        {T0 + 2000, 0x008000, kessel + "17" + none},
        {T0 + 2500, 0, "ünïcödé ✓"},
    };

    HistoryStore store;
    QVERIFY2(store.Open(dir.path()), qPrintable(store.Error()));
    QVERIFY(
        Same(LinesOf(store.Lines(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())), expected));
    // A range takes the lines by their own moments, also those kept away from their read.
    QVERIFY(Same(LinesOf(store.Lines(T0 + 500, T0 + 1500)), {expected[5], expected[6], expected[7], expected[8]}));
    QVERIFY(Same(ViewLines(path), expected));
    const std::vector<TrendPoint> points{
        {T0, 820, TrendKind::Alarm}, {T0 + 1000, 0, TrendKind::Failed, 1}, {T0 + 3000, 5, TrendKind::Normal}};
    TrendReads answer;
    bool ok = false;
    store.AskPoints(Boiler, 0, T0 + 9000, this, [&](TrendReads r, bool good) {
        answer = std::move(r);
        ok = good;
    });
    QTRY_VERIFY(ok);
    QCOMPARE(answer.points, points);
    QCOMPARE(answer.reasons, (QStringList{QString(), "no answer"}));
    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads({QStringLiteral("node_info7"), 1, 4}, 0, T0 + 9000,
                        [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QCOMPARE(reads.size(), size_t(1));
    QCOMPARE(reads[0].nodeName, kessel.chopped(1));
    QCOMPARE(reads[0].value, std::optional<quint16>(17));

    OtherProgram reader(path, QStringLiteral("reader"));
    QCOMPARE(reader.Count(QStringLiteral("PRAGMA user_version")), HistoryWriter::Version);
    QCOMPARE(
        reader.Count(QStringLiteral("SELECT count(*) FROM forms WHERE head = '%1' AND tail = '%2'").arg(kessel, none)),
        1);
    // It records on with the forms it had: a stamp and a message of the same forms add none.
    const qint64 formsBefore = reader.Count(QStringLiteral("SELECT count(*) FROM forms"));
    store.RecordRead(Read(T0 + 6000, 830, Verdict::Alarm), QStringLiteral("14.11.23  23:13:26"),
                     "Boiler temperature:830" + analog, 0xFF0000);
    QVERIFY(store.Commit() && store.Sync());
    QCOMPARE(reader.Count(QStringLiteral("SELECT count(*) FROM forms")), formsBefore);
    std::vector<Line> more = expected;
    more.push_back({T0 + 6000, 0, "14.11.23  23:13:26"});
    more.push_back({T0 + 6000, 0xFF0000, "Boiler temperature:830" + analog});
    QVERIFY(Same(LinesOf(store.Lines(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())), more));
    QVERIFY(Same(ViewLines(path), more));
    QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
}

// Files that are not this version's history: each refused with its reason and left byte
// for byte, with nothing made beside it.
void HistoryStoreTest::filesNotOursLeftAlone_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a newer version of the history")
        << QStringList{"PRAGMA journal_mode=DELETE", "CREATE TABLE nodes(id INTEGER PRIMARY KEY)",
                       "CREATE TABLE reads(node INTEGER, time INTEGER, tomorrow BLOB)",
                       QStringLiteral("PRAGMA application_id=%1").arg(HistoryWriter::ApplicationId),
                       "PRAGMA user_version=5"}
        << "the history was written by a newer version of the station (version 5)";
    QTest::newRow("another program's database")
        << QStringList{"PRAGMA journal_mode=DELETE", "CREATE TABLE customers(name TEXT, city TEXT)",
                       "INSERT INTO customers VALUES('Ada', 'London')"}
        << "is not a history of this station";
    QTest::newRow("the first version's tables changed by hand")
        << QStringList{"PRAGMA journal_mode=DELETE",
                       "CREATE TABLE nodes(id INTEGER PRIMARY KEY, section TEXT NOT NULL, name TEXT NOT NULL, "
                       "slave INTEGER NOT NULL, register INTEGER NOT NULL, UNIQUE(section, name, slave, register))",
                       "CREATE TABLE reads(time INTEGER NOT NULL, node INTEGER NOT NULL, value REAL)",
                       "CREATE TABLE log(time INTEGER NOT NULL, colour INTEGER NOT NULL, line TEXT NOT NULL)",
                       "PRAGMA user_version=1"}
        << "is not a history of this station";
    QStringList changed;
    for (const char* statement : SecondVersion)
        changed << QString::fromLatin1(statement);
    changed.replaceInStrings(QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA journal_mode=DELETE"));
    changed.replaceInStrings(QStringLiteral("shift INTEGER NOT NULL)"), QStringLiteral("shift INTEGER, note TEXT)"));
    QTest::newRow("the second version's forms changed by hand") << changed << "is not a history of this station";
}

void HistoryStoreTest::filesNotOursLeftAlone()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("history"));
    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    {
        OtherProgram maker(path);
        for (const QString& statement : statements)
            QVERIFY2(maker.Exec(statement), qPrintable(statement));
    }
    const QByteArray before = Bytes(path);
    QVERIFY(!before.isEmpty());
    HistoryStore store;
    QSignalSpy unavailable(&store, &HistoryStore::Unavailable);
    QVERIFY(!store.Open(dir.path()));
    QVERIFY2(store.Error().contains(reason), qPrintable(store.Error()));
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(Bytes(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    store.Record(Read(T0, 1, Verdict::Normal));
    QVERIFY(!store.Commit());
    QCOMPARE(Bytes(path), before);
}

// The reason a failed read gives comes back with it, to the trend by its number.
void HistoryStoreTest::reasonsKept()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    const QStringList reasons{"no answer", "CRC error", "no answer", "exception 2 (illegal data address)", ""};
    for (int i = 0; i < reasons.size(); ++i) {
        HistoryRead read = Read(T0 + i * 1000, std::nullopt, Verdict::Failed);
        read.reason = reasons[i];
        store.Record(read);
    }
    store.Record(Read(T0 + 9000, 5, Verdict::Normal));
    QVERIFY(store.Commit());
    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads(Boiler, 0, T0 + 9000, [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QCOMPARE(reads.size(), size_t(6));
    for (int i = 0; i < reasons.size(); ++i)
        QCOMPARE(reads[size_t(i)].reason, reasons[i]);
    QCOMPARE(reads[5].reason, QString());

    TrendReads answer;
    bool ok = false;
    store.AskPoints(Boiler, 0, T0 + 9000, this, [&](TrendReads r, bool good) {
        answer = std::move(r);
        ok = good;
    });
    QTRY_VERIFY(ok);
    QCOMPARE(answer.points.size(), size_t(6));
    for (int i = 0; i < reasons.size(); ++i)
        QCOMPARE(answer.reasons.value(answer.points[size_t(i)].reason), reasons[i]);
    QCOMPARE(answer.points[5].value, quint16(5));
}

// A typed node's engineering value and raw registers come back as they went in; a plain
// register's row is the integer it always was, with no raw registers.
void HistoryStoreTest::engineeringValuesAndRawKept_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QList<int>>("raw");
    QTest::addColumn<QString>("storedType"); // the value column's type in the file
    QTest::addColumn<QString>("storedRaw");  // hex(raw) in the file
    QTest::newRow("plain register") << 65535.0 << QList<int>{} << "integer" << "";
    QTest::newRow("signed with scale 0.1") << -20.5 << QList<int>{0xFF33} << "real" << "FF33";
    QTest::newRow("float in CDAB order") << 123456.0 << QList<int>{0x2000, 0x47F1} << "integer" << "200047F1";
    QTest::newRow("u32 counter") << 123456789.0 << QList<int>{0x075B, 0xCD15} << "integer" << "075BCD15";
    QTest::newRow("u64 beyond a double's integers")
        << 18446744073709551615.0 << QList<int>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF} << "real" << "FFFFFFFFFFFFFFFF";
    QTest::newRow("tiny float") << 1.5e-7 << QList<int>{0x3421, 0x0D5B} << "real" << "34210D5B";
}

void HistoryStoreTest::engineeringValuesAndRawKept()
{
    QFETCH(double, value);
    QFETCH(QList<int>, raw);
    QFETCH(QString, storedType);
    QFETCH(QString, storedRaw);
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    HistoryRead read = Read(T0, std::nullopt, Verdict::Normal);
    read.value = value;
    for (const int word : raw)
        read.raw.push_back(quint16(word));
    store.RecordRead(read, StampLine(T0).text, QStringLiteral("Boiler temperature:%1").arg(value), 0x008000);
    store.Record(Read(T0 + 1000, std::nullopt, Verdict::Failed));
    QVERIFY(store.Commit());
    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads(Boiler, 0, T0 + 9000, [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QCOMPARE(reads.size(), size_t(2));
    QCOMPARE(reads[0].value, std::optional<double>(value));
    QCOMPARE(reads[0].raw, read.raw);
    QCOMPARE(reads[1].value, std::nullopt);
    QVERIFY(reads[1].raw.empty());
    const std::vector<TrendPoint> points = store.Points(Boiler, 0, T0 + 9000);
    QCOMPARE(points.size(), size_t(2));
    QCOMPARE(points[0].value, value);
    // The log's line comes back letter for letter, whatever the value.
    const std::vector<HistoryLine> lines = store.Lines(0, T0 + 9000);
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[1].text, QStringLiteral("Boiler temperature:%1").arg(value));
    QVERIFY(store.Sync());
    OtherProgram reader(store.Path());
    QSqlQuery query(reader.db);
    QVERIFY(query.exec(QStringLiteral("SELECT typeof(value), coalesce(hex(raw), ''), value FROM read_rows "
                                      "WHERE time = %1").arg(T0)));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), storedType);
    QCOMPARE(query.value(1).toString(), storedRaw);
    QCOMPARE(query.value(2).toDouble(), value);
}

// A history of the third version (no raw registers): converted in place at the opening,
// its reads and lines as they were, and it records on with raw registers.
void HistoryStoreTest::thirdVersionMigrated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    std::vector<HistoryLine> before;
    {
        HistoryStore store;
        QVERIFY(store.Open(dir.path()));
        store.RecordRead(Read(T0, 820, Verdict::Alarm), StampLine(T0).text, MessageLine(T0, 820).text,
                         MessageLine(T0, 820).colour);
        store.Record(Read(T0 + 1000, std::nullopt, Verdict::Failed));
        store.Record(HistoryLine{T0 + 1500, QStringLiteral("Stop"), 0});
        QVERIFY(store.Commit());
        before = store.Lines(0, T0 + 9000);
    }
    {
        // The file as the third version left it: its reads without the raw column, its view
        // without it, its version number.
        OtherProgram third(path);
        for (const char* statement :
             {"DROP VIEW read_rows", "ALTER TABLE reads DROP COLUMN raw",
              "CREATE VIEW read_rows AS SELECT r.time AS time, n.section AS section, n.name AS name, n.slave AS slave, "
              "n.register AS register, r.value AS value, v.word AS verdict, w.word AS reason FROM reads r "
              "JOIN nodes n ON n.id = r.node JOIN words v ON v.id = r.verdict LEFT JOIN words w ON w.id = r.reason",
              "PRAGMA user_version=3"})
            QVERIFY2(third.Exec(QString::fromLatin1(statement)), statement);
        QCOMPARE(third.Count(QStringLiteral("SELECT count(*) FROM pragma_table_info('reads') WHERE name = 'raw'")), 0);
    }
    HistoryStore store;
    QVERIFY2(store.Open(dir.path()), qPrintable(store.Error()));
    const std::vector<TrendPoint> expected{{T0, 820, TrendKind::Alarm}, {T0 + 1000, 0, TrendKind::Failed}};
    QCOMPARE(store.Points(Boiler, 0, T0 + 9000), expected);
    QVERIFY(Same(LinesOf(store.Lines(0, T0 + 9000)), LinesOf(before)));
    HistoryRead typed = Read(T0 + 2000, std::nullopt, Verdict::Normal);
    typed.value = -20.5;
    typed.raw = {0xFF33};
    store.Record(typed);
    QVERIFY(store.Commit());
    std::vector<HistoryRead> reads;
    QVERIFY(store.Reads(Boiler, 0, T0 + 9000, [&reads](const HistoryRead& r) { reads.push_back(r); }));
    QCOMPARE(reads.size(), size_t(3));
    QVERIFY(reads[0].raw.empty());
    QCOMPARE(reads[2].value, std::optional<double>(-20.5));
    QCOMPARE(reads[2].raw, (std::vector<quint16>{0xFF33}));
    QVERIFY(store.Sync());
    QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
    OtherProgram reader(path, QStringLiteral("reader"));
    QCOMPARE(reader.Count(QStringLiteral("PRAGMA user_version")), HistoryWriter::Version);
    QCOMPARE(reader.Count(QStringLiteral("SELECT count(*) FROM read_rows WHERE raw IS NOT NULL")), 1);
    QVERIFY(Same(ViewLines(path), LinesOf(store.Lines(0, T0 + 9000))));
}

// Several nodes' trends reduced on the store's thread: a day of one-second reads comes
// back as a few points per pixel column, each column's extremes and breaks kept, with
// the nearest read on either side; a short span comes back read for read.
void HistoryStoreTest::trendReducedOnTheStoresThread()
{
    QTemporaryDir dir;
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    const NodeKey tank{QStringLiteral("node_info3"), 2, 7};
    constexpr qint64 Day = 86'400;
    for (qint64 i = 0; i < Day; ++i) {
        HistoryRead read = Read(T0 + i * 1000, quint16(i % 1000), Verdict::Normal);
        if (i % 5000 == 4999) {
            read.value.reset();
            read.verdict = Verdict::Failed;
            read.reason = QStringLiteral("no answer");
        }
        store.Record(read);
        if (i % 600 == 0) {
            HistoryRead level = Read(T0 + i * 1000, std::nullopt, Verdict::Normal, QStringLiteral("Tank"), tank);
            level.value = double(i) / 100;
            store.Record(level);
        }
        if (i % 20000 == 0)
            store.Commit();
    }
    QVERIFY(store.Commit());
    const std::vector<NodeKey> keys{Boiler, tank, {QStringLiteral("node_info9"), 1, 1}};
    constexpr int Columns = 500;
    std::vector<TrendReads> lines;
    bool ok = false;
    store.AskTrend(keys, T0 + 1000, T0 + (Day - 2) * 1000, Columns, this, [&](std::vector<TrendReads> l, bool good) {
        lines = std::move(l);
        ok = good;
    });
    QTRY_VERIFY(ok);
    QCOMPARE(lines.size(), keys.size());
    const std::vector<TrendPoint>& boiler = lines[0].points;
    QVERIFY2(boiler.size() <= size_t(5 * Columns + 2), qPrintable(QString::number(boiler.size())));
    QCOMPARE(boiler.front().time, T0);               // the nearest before the span
    QCOMPARE(boiler.back().time, T0 + (Day - 1) * 1000); // and after it
    QVERIFY(std::is_sorted(boiler.begin(), boiler.end(),
                           [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; }));
    // Every column reaches 0 and 999 once the values wrap within it; every failed read is a break.
    const auto failed = std::count_if(boiler.begin(), boiler.end(),
                                      [](const TrendPoint& p) { return p.kind == TrendKind::Failed; });
    QCOMPARE(failed, qsizetype(Day / 5000));
    for (const TrendPoint& p : boiler) {
        if (p.kind == TrendKind::Failed)
            QCOMPARE(lines[0].reasons.value(qsizetype(p.reason)), QStringLiteral("no answer"));
    }
    QCOMPARE(std::max_element(boiler.begin(), boiler.end(), [](auto& a, auto& b) { return a.value < b.value; })->value,
             999.0);
    // The tank's 144 reads are fewer than the columns: each as it is.
    QCOMPARE(lines[1].points.size(), size_t(144));
    QCOMPARE(lines[1].points[1].value, 6.0);
    QVERIFY(lines[2].points.empty());
    // Every read of the span is counted, also those the columns left out; the nearest
    // reads outside it are not.
    QCOMPARE(lines[0].count, (ReadCounts{Day - 2, Day / 5000}));
    QCOMPARE(lines[1].count, (ReadCounts{143, 0}));
    QCOMPARE(lines[2].count, ReadCounts());

    // A zoom asks again: ten minutes are read for read.
    ok = false;
    store.AskTrend({Boiler}, T0 + 3600 * 1000, T0 + 3599 * 1000 + 600 * 1000, Columns, this,
                   [&](std::vector<TrendReads> l, bool good) {
                       lines = std::move(l);
                       ok = good;
                   });
    QTRY_VERIFY(ok);
    QCOMPARE(lines[0].points.size(), size_t(600 + 2));
    QCOMPARE(lines[0].points[1].value, 600.0);
}

// The size of a read in the file, its two log lines with it, as a run records them: 10
// nodes with a custom analog rule, one visit per 300 ms tick, an hour of it; each read
// with the station's own stamp and judgement, one batch per tick. Measured as the disk
// benchmark does: the folder's bytes once the store is closed, over the reads.
void HistoryStoreTest::bytesPerRead_data()
{
    QTest::addColumn<int>("spread"); // values 0 to spread - 1 above 250, at random
    QTest::newRow("values wander as in a run") << 80;
    // Every message is another text: a form per message would not do.
    QTest::newRow("values all over") << 20000;
}

void HistoryStoreTest::bytesPerRead()
{
    QFETCH(int, spread);
    constexpr int Nodes = 10, Reads = 12000;
    constexpr qint64 Tick = 300;
    std::array<NodeRecord, Nodes> records;
    for (int i = 0; i < Nodes; ++i) {
        NodeRecord& r = records[size_t(i)];
        r.node_name = QStringLiteral("Boiler %1 temperature").arg(i + 1);
        r.node = quint16(i + 1);
        r.command = 3;
        r.lower_limit = 100;
        r.upper_limit = 500;
    }
    const QLocale locale = QLocale::system();
    QDateTime clock(QDate(2024, 5, 14), QTime(8, 0));
    QTemporaryDir dir;
    {
        HistoryStore store;
        QVERIFY(store.Open(dir.path()));
        quint32 seed = 1;
        for (int i = 0; i < Reads; ++i) {
            seed = seed * 1103515245u + 12345u;
            NodeRecord& record = records[size_t(i % Nodes)];
            // One read in 200 fails.
            const std::optional<quint16> value = (seed >> 8) % 200 == 0
                ? std::nullopt
                : std::optional<quint16>(quint16(250 + (i / 600) % 200 + (seed >> 12) % quint32(spread)));
            const NodeReading reading = JudgeNode(
                record, value, [](quint16, quint16) -> std::optional<quint16> { return std::nullopt; });
            const QString stamp = FormatStamp(reading.readFailed ? StampForm::Failed : StampForm::Read,
                                              locale.toString(clock.date(), QLocale::ShortFormat),
                                              clock.time().toString(QStringLiteral("hh:mm:ss")));
            store.RecordRead(HistoryRead{clock.toMSecsSinceEpoch(), QStringLiteral("node_info%1").arg(i % Nodes + 1),
                                         record.node_name, record.node, record.address, value, ReadVerdict(reading),
                                         reading.readFailed ? QStringLiteral("no answer") : QString()},
                             stamp, reading.Message(), reading.colour.rgb() & 0xFFFFFF);
            QVERIFY(store.Commit());
            clock = clock.addMSecs(Tick);
            if (i % 64 == 63)
                QCoreApplication::processEvents();
        }
        QVERIFY(store.Sync());
        QCOMPARE(store.Lines(0, std::numeric_limits<qint64>::max()).size(), size_t(2 * Reads));
    }
    const double perRead = double(FolderBytes(dir.filePath(HistoryStore::FolderName()))) / Reads;
    qInfo("%.1f bytes per read", perRead);
    QVERIFY2(perRead <= 60, qPrintable(QString::number(perRead)));
}

int main(int argc, char** argv)
{
    if (argc == 3 || argc == 4) {
        QCoreApplication app(argc, argv);
        const QString part = QString::fromLocal8Bit(argv[1]);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (part == QLatin1String("writer"))
            return Writer(folder);
        if (part == QLatin1String("hold"))
            return Hold(folder);
        if (part == QLatin1String("fill") && argc == 4)
            return Fill(folder, QByteArray(argv[3]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    HistoryStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HistoryStore_test.moc"
