#pragma once
// The history database itself, used only by HistoryStore and only on the store's own
// thread: every call below is made there, so that a commit waiting for the disk never
// holds up the station's thread. It speaks to SQLite directly (the library under Qt's
// SQLite driver), for the trend's millions of rows and for the control of each step.
//
// One station per history: a lock file beside the database (QLockFile, which notices a
// holder that was killed) keeps a second station out and names the process that has it.
// Other programs are welcome to read: WAL mode with normal locking, so a reader never
// blocks a write and a write never blocks a reader. Checkpoints run on their own after
// commits (never waiting for readers) and the log file is cut back to 8 MiB after each,
// so it stays small while readers come and go.
//
// The batches handed over wait in a group that is written as one transaction, fully
// synced, a few seconds' worth at a time: pages are written once for many reads, and a
// power cut loses at most the group not yet written. A transaction that fails is rolled
// back at once and the database closed, so nothing stays locked.
//
// A file is changed only once it is known as the station's own: a new or empty file, a
// history of this version, or one of an earlier version, which is converted in place. A
// newer version's history, another program's database or a damaged file is left as it is.
//
// Other programs read the log back through the view log_lines (time, colour, text, in
// the log's order), which puts the lines kept in read rows together in plain SQL.
//
// Each call answers with the reason of a failure in the database's words, empty when
// it went well. A failure closes the database; calls then fail until it is opened again.
#include "history/HistoryRecord.h"
#include "history/LineForm.h"

#include <QHash>
#include <QList>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The two lines the log showed for a node read, at the read's moment.
struct ReadLines {
    static constexpr QRgb StampColour = 0; // black, as every stamp
    QString stamp;
    QString message;
    QRgb colour = 0; // the message's
};

// Rows handed over together, in the order they were recorded.
struct HistoryBatch {
    QList<HistoryRead> reads;
    // Per read: the lines the log showed for it; none for a read recorded without them.
    QList<std::optional<ReadLines>> readLines;
    // The log's lines that belong to no read.
    QList<HistoryLine> lines;
    // The alarms' transitions, in the journal of their own.
    QList<HistoryAlarm> alarms;
    // The place of each read and of each line in the log's order, counted from the
    // batch's first: a read with lines takes two, its stamp's and its message's.
    QList<int> readPlaces, linePlaces;
    int places = 0;
    // The rows as the grouping counts them: a read with lines is three.
    int rows = 0;

    void AddRead(const HistoryRead& read, std::optional<ReadLines> lines = std::nullopt);
    void AddLine(const HistoryLine& line);
    void AddAlarm(const HistoryAlarm& alarm);
    void Append(const HistoryBatch& other);
    bool IsEmpty() const { return reads.isEmpty() && lines.isEmpty() && alarms.isEmpty(); }
};

class HistoryWriter {
public:
    // PRAGMA user_version of the files this version writes; application_id marks them.
    static constexpr int Version = 4;
    static constexpr int ApplicationId = 0x53544E48;
    // A group is written once its reads span this long, or this long after it began.
    static constexpr int GroupMs = 4000;
    static constexpr int GroupRows = 4096;

    HistoryWriter() = default;
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Opens the file, making it and its tables when they are missing.
    QString Open(const QString& path);
    // Writes the group waiting, checkpoints and closes, as a station that stops.
    QString Stop();
    // Closes at once, writing nothing more (after a failure).
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // An opened file of an earlier version waits for Convert, which may take a minute for
    // a large history of the first version; nothing else may be called before it.
    bool Converting() const { return converting_ != 0; }
    QString Convert();
    static QString LockPath(const QString& path) { return path + QStringLiteral(".lock"); }

    // Adds a batch to the group waiting for its transaction; GroupDue tells when the
    // group should not wait any longer.
    QString Take(const HistoryBatch& batch);
    bool GroupWaiting() const { return !group_.IsEmpty(); }
    bool GroupDue() const;
    // Writes the group waiting, as one transaction.
    QString Flush();

    QString DeleteBefore(qint64 cutoff);
    QString Points(const NodeKey& key, qint64 from, qint64 to, TrendReads& reads);
    // A node's reads in [from, to] reduced to a plot `columns` pixels wide as they are
    // read (ColumnReduction), with the nearest read on either side of the range.
    QString Trend(const NodeKey& key, qint64 from, qint64 to, int columns, TrendReads& reads);
    // The same for several nodes, one TrendReads each in the keys' order, read at once.
    QString Trends(const std::vector<NodeKey>& keys, qint64 from, qint64 to, int columns,
                   std::vector<TrendReads>& lines);
    QString Reads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    QString Lines(qint64 from, qint64 to, std::vector<HistoryLine>& lines);
    // The alarm journal's rows in [from, to], in the order they were written.
    QString Alarms(qint64 from, qint64 to, std::vector<HistoryAlarm>& alarms);

private:
    enum class Found { New, Current, First, Second, Third, Refused };

    // The workers of the calls above. A failure inside them is noted by Fail and acted
    // on by Finish, which closes the database.
    bool OpenDatabase(const QString& path);
    Found Recognise(const QString& path);
    bool CreateSchema();
    bool MigrateFirstVersion();
    bool MigrateSecondVersion();
    bool MigrateThirdVersion();
    bool CutBackLog();
    bool LoadNames();
    bool WriteGroup();
    bool DeleteRows(qint64 cutoff);
    bool QueryPoints(const NodeKey& key, qint64 from, qint64 to, TrendReads& reads);
    bool QueryTrends(const std::vector<NodeKey>& keys, qint64 from, qint64 to, int columns,
                     std::vector<TrendReads>& lines);
    // A span of one node's reads, scanned on a thread of its own.
    struct Scan {
        qint64 node, from, to;
    };
    // Scans them at once, a few threads each taking the next one waiting, each through a
    // reader of its own, into the sink made for each.
    bool ScanAll(const std::vector<Scan>& scans,
                 const std::function<std::function<void(const TrendPoint&)>(size_t part)>& sinkOf);
    // Scans a node's spans at once, each through a reader of its own, into the sink made
    // for it.
    bool ScanParts(qint64 node, const std::vector<std::pair<qint64, qint64>>& spans,
                   const std::function<std::function<void(const TrendPoint&)>(size_t part)>& sinkOf);
    // The failed reads' word ids as numbers of the reasons in `reads`.
    void NumberReasons(std::vector<TrendPoint>& points, TrendReads& reads) const;
    bool QueryReads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    bool QueryLines(qint64 from, qint64 to, std::vector<HistoryLine>& lines);
    bool QueryAlarms(qint64 from, qint64 to, std::vector<HistoryAlarm>& alarms);
    bool Fail(const QString& reason);
    bool FailDb();
    QString Finish(bool ok);

    bool Exec(const char* sql);
    // A statement prepared once per opening.
    sqlite3_stmt* Prepared(sqlite3_stmt*& statement, const char* sql);
    bool Run(sqlite3_stmt* statement);
    std::optional<qint64> NodeId(const HistoryRead& read);
    std::optional<qint64> WordId(const QString& word);
    std::optional<qint64> FormId(const LineForm& form);
    QList<qint64> NodeIds(const NodeKey& key) const;

    // A connection of its own for each part of a long trend read at once.
    sqlite3* Reader(size_t i);

    QString path_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3*> readers_;
    std::unique_ptr<QLockFile> lock_;
    bool failed_ = false;
    // The version of the file waiting for Convert; 0 when none is.
    int converting_ = 0;
    QString error_;
    HistoryBatch group_;
    qint64 groupFirstTime_ = 0;
    // The next sequence number of a log line, and the one up to which the file has them
    // reserved: the order of the log's lines across its text rows and the read rows.
    qint64 nextSeq_ = 1, reservedSeq_ = 0;

    struct NodeName {
        QString section, name;
        quint16 slave, reg;
    };
    // (section, name, slave, register) -> node row id, and back.
    QHash<QString, qint64> nodeIds_;
    QHash<qint64, NodeName> nodes_;
    QHash<QString, qint64> wordIds_;
    QHash<qint64, QString> words_;
    QHash<QString, qint64> formIds_;

    sqlite3_stmt *begin_ = nullptr, *commit_ = nullptr, *insertRead_ = nullptr, *insertLine_ = nullptr,
                 *insertNode_ = nullptr, *insertWord_ = nullptr, *insertForm_ = nullptr, *reserve_ = nullptr,
                 *insertAlarm_ = nullptr;
};
