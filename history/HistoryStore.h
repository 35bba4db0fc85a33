#pragma once
// The station's history: node reads and event log lines in an SQLite database,
// history/history.sqlite under the working folder, through Qt SQL.
//
// Rows are collected in memory and written in one transaction by Commit, which the
// station calls at the end of each scheduler tick and each block read; rows recorded
// anywhere else are committed as soon as control returns to the event loop. The
// database is in WAL mode with full sync, so a power cut loses at most the batch that
// was not committed yet and the file always opens cleanly afterwards.
//
// The store holds an exclusive lock on the database while it is open: a second station
// started in the same folder gets "database is locked" and records nothing, and the
// first one's file is never written by two. The lock goes with the process, also when it
// is killed.
//
// Any failure (folder not writable, disk full, file locked or corrupt) closes the store
// and is reported once through Unavailable; the store records nothing until it is
// opened again.
#include "history/HistoryRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class HistoryStore : public QObject {
    Q_OBJECT
public:
    explicit HistoryStore(QObject* parent = nullptr);
    // Commits what is pending and closes.
    ~HistoryStore() override;

    static QString FolderName() { return QStringLiteral("history"); }
    static QString FileName() { return QStringLiteral("history.sqlite"); }

    // Opens history/history.sqlite under the working folder, making the folder and the
    // file when they are missing. False when it cannot, after Unavailable.
    bool Open(const QString& workingFolder);
    bool IsOpen() const { return open_; }
    QString Path() const { return path_; }
    // Why the store is not open; empty while it is.
    QString Error() const { return error_; }

    // Rows wait in memory for the next commit; while the store is closed they are dropped.
    void Record(const HistoryRead& read);
    void Record(const HistoryLine& line);
    int Pending() const { return int(reads_.size() + lines_.size()); }
    // Writes the pending rows in one transaction. False (the store closed) on failure.
    bool Commit();

    // Deletes the reads and lines older than `cutoff` (ms since the epoch).
    bool DeleteBefore(qint64 cutoff);

    // A node's reads in [from, to], in time order, for drawing.
    std::vector<TrendPoint> Points(const NodeKey& key, qint64 from, qint64 to);
    // A node's reads in [from, to] with every column, in time order, handed over one by
    // one. False when the query failed.
    bool Reads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    // The log lines in [from, to], in the order they were written.
    std::vector<HistoryLine> Lines(qint64 from, qint64 to);

signals:
    // After each commit: the reads it wrote.
    void ReadsCommitted(const QList<HistoryRead>& reads);
    // The store could not open or went out of use; the reason in the database's words.
    void Unavailable(const QString& reason);

private:
    // The workers of the calls above. A failure inside them is noted by Fail and acted
    // on by Finish, after their queries are gone.
    bool OpenDatabase(const QString& workingFolder);
    bool CommitRows();
    bool DeleteRows(qint64 cutoff);
    std::vector<TrendPoint> QueryPoints(const NodeKey& key, qint64 from, qint64 to);
    bool QueryReads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    std::vector<HistoryLine> QueryLines(qint64 from, qint64 to);
    bool Fail(const QString& reason);
    bool Finish(bool ok);

    bool Exec(const QString& statement);
    bool CreateSchema();
    // The id of a node row, added in the running transaction when it is new.
    std::optional<qint64> NodeId(const HistoryRead& read);
    QList<qint64> NodeIds(const NodeKey& key);
    void Close();

    QString connection_;
    QString path_;
    QString error_;
    bool open_ = false;
    bool failed_ = false;
    std::vector<HistoryRead> reads_;
    std::vector<HistoryLine> lines_;
    // (section, name, slave, register) -> node row id.
    QHash<QString, qint64> nodeIds_;
    QTimer flush_;
};
