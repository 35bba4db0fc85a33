// The history store on real database files in temporary folders: what is written comes
// back, batches, retention, the faults that make it unavailable, a second station in the
// same folder, and a writer killed mid-run.
//
// The program doubles as that writer and as the second station: run with "writer",
// "hold" or "fill" and a folder it plays that part instead of running the tests.
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 T0 = 1'700'000'000'000;  // 2023-11-14, any fixed moment will do
const NodeKey Boiler{QStringLiteral("node_info2"), 1, 1};

HistoryRead Read(qint64 time, std::optional<quint16> value, const QString& verdict,
                 const QString& name = QStringLiteral("Boiler temperature"), const NodeKey& key = Boiler)
{
    return {time, key.section, name, key.slave, key.reg, value, verdict};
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

// writer: commits one read with its two log lines per batch, as a run does, and says
// how many batches are in, until it is killed.
int Writer(const QString& folder)
{
    HistoryStore store;
    if (!store.Open(folder))
        return 2;
    for (qint64 i = 0;; ++i) {
        store.Record(Read(T0 + i * 1000, quint16(i), Verdict::Normal));
        store.Record(HistoryLine{T0 + i * 1000, QStringLiteral("stamp %1").arg(i), 0});
        store.Record(HistoryLine{T0 + i * 1000, QStringLiteral("message %1").arg(i), 0x8000});
        if (!store.Commit() || !store.Sync())
            return 3;
        Say("committed " + QByteArray::number(i + 1));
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

// fill: writes with the file size limited until the disk is "full", then goes on
// recording, as the station does after the failure.
int Fill(const QString& folder, qint64 limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    HistoryStore store;
    QString reason;
    QObject::connect(&store, &HistoryStore::Unavailable, [&reason](const QString& why) { reason += why + ';'; });
    if (!store.Open(folder))
        return 2;
    const rlimit small{rlim_t(limit), rlim_t(limit)};
    setrlimit(RLIMIT_FSIZE, &small);
    qint64 committed = 0;
    for (qint64 i = 0; i < 100000 && store.IsOpen(); ++i) {
        store.Record(Read(T0 + i * 1000, quint16(i), Verdict::Normal));
        store.Record(HistoryLine{T0 + i * 1000, QString(200, QLatin1Char('x')), 0});
        if (store.Commit() && store.Sync())
            committed = i + 1;
    }
    for (int i = 0; i < 10; ++i) {
        store.Record(Read(T0, 1, Verdict::Normal));
        store.Commit();
        store.Sync();
    }
    Say("committed " + QByteArray::number(committed));
    Say("unavailable " + reason.toUtf8());
    return 0;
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
    void diskFull();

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
    QTest::addColumn<qint64>("cutoffAge");  // days before "now"
    QTest::addColumn<int>("kept");          // rows per node and log lines kept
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
    QTest::addColumn<QString>("inTheWay");  // what stands where the store wants to write
    QTest::addColumn<QString>("reason");
    QTest::newRow("history is a file") << "history" << "cannot make the folder";
    QTest::newRow("the database is a folder") << "history/history.sqlite/" << "unable to open database file";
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
    QCOMPARE(second.Error(), QStringLiteral("database is locked"));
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
    return process;
}

void HistoryStoreTest::secondStationInAnotherProcess()
{
    QTemporaryDir dir;
    QProcess* first = StartPart(QStringLiteral("hold"), {dir.path()}, "open");
    QVERIFY(first);
    HistoryStore second;
    QVERIFY(!second.Open(dir.path()));
    QCOMPARE(second.Error(), QStringLiteral("database is locked"));
    // The lock goes with the process that held it, however it ends.
    first->kill();
    QVERIFY(first->waitForFinished(10000));
    QVERIFY(second.Open(dir.path()));
    // While a station has the file, no other connection gets to read it.
    QCOMPARE(IntegrityCheck(second.Path()), QString());
    second.Record(Read(T0, 1, Verdict::Normal));
    QVERIFY(second.Commit());
}

void HistoryStoreTest::killedMidRun()
{
    QTemporaryDir dir;
    QProcess* writer = StartPart(QStringLiteral("writer"), {dir.path()}, "committed 300\n");
    QVERIFY(writer);
    writer->kill();
    QVERIFY(writer->waitForFinished(10000));
    const QList<QByteArray> said = (writer->readAll()).split('\n');
    qint64 reported = 300;
    for (const QByteArray& line : said) {
        if (line.startsWith("committed "))
            reported = std::max(reported, line.mid(10).toLongLong());
    }

    const QString path = dir.filePath(QStringLiteral("history/history.sqlite"));
    QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
    HistoryStore store;
    QVERIFY2(store.Open(dir.path()), qPrintable(store.Error()));
    // Every batch it reported is there; at most the one it was writing is lost or kept.
    const qsizetype reads = CountReads(store);
    QVERIFY2(reads >= reported && reads <= reported + 1,
             qPrintable(QStringLiteral("%1 reads, %2 reported").arg(reads).arg(reported)));
    QCOMPARE(qsizetype(store.Lines(0, std::numeric_limits<qint64>::max()).size()), 2 * reads);
    store.Record(Read(T0 - 1, 1, Verdict::Normal));
    QVERIFY(store.Commit());
    QCOMPARE(CountReads(store), reads + 1);
}

void HistoryStoreTest::diskFull()
{
    QTemporaryDir dir;
    QProcess fill;
    fill.start(QCoreApplication::applicationFilePath(), {QStringLiteral("fill"), dir.path(), "262144"});
    QVERIFY(fill.waitForFinished(60000));
    QCOMPARE(fill.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fill.exitCode(), 0);
    const QList<QByteArray> said = fill.readAllStandardOutput().split('\n');
    QCOMPARE(said.size(), 3);
    const qint64 committed = said[0].mid(10).toLongLong();
    QVERIFY(committed > 0);
    // Told once, whatever was recorded afterwards.
    QVERIFY2(said[1].startsWith("unavailable ") && said[1].count(';') == 1, said[1].constData());

    QCOMPARE(IntegrityCheck(dir.filePath(QStringLiteral("history/history.sqlite"))), QStringLiteral("ok"));
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    QCOMPARE(CountReads(store), committed);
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
