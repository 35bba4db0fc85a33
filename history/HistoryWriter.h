#pragma once
// The history database itself, used only by HistoryStore and only on the store's own
// thread: every call below is made there, so that a commit waiting for the disk never
// holds up the window's thread.
//
// WAL mode with full sync: each commit is on the disk when it returns, so a power cut
// loses at most the batch that was being written, and the file always opens cleanly
// afterwards. The connection holds an exclusive lock from its opening to its close: a
// second station in the same folder gets "database is locked", and the first one's
// file is never written by two. The lock goes with the process, also when it is killed.
//
// Each call answers with the reason of a failure in the database's words, empty when
// it went well. A failure closes the database; calls then fail until it is opened again.
#include "history/HistoryRecord.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class HistoryWriter {
public:
    HistoryWriter();
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Opens the file, making it and its tables when they are missing.
    QString Open(const QString& path);
    void Close();
    bool IsOpen() const { return open_; }

    // One transaction.
    QString Write(const QList<HistoryRead>& reads, const QList<HistoryLine>& lines);
    QString DeleteBefore(qint64 cutoff);

    QString Points(const NodeKey& key, qint64 from, qint64 to, std::vector<TrendPoint>& points);
    QString Reads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    QString Lines(qint64 from, qint64 to, std::vector<HistoryLine>& lines);

private:
    // The workers of the calls above. A failure inside them is noted by Fail and acted
    // on by Finish, once their queries are gone, so that the connection closes cleanly.
    bool OpenDatabase(const QString& path);
    bool CreateSchema();
    bool WriteRows(const QList<HistoryRead>& reads, const QList<HistoryLine>& lines);
    bool DeleteRows(qint64 cutoff);
    bool QueryPoints(const NodeKey& key, qint64 from, qint64 to, std::vector<TrendPoint>& points);
    bool QueryReads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    bool QueryLines(qint64 from, qint64 to, std::vector<HistoryLine>& lines);
    bool Fail(const QString& reason);
    bool Fail(const QSqlQuery& query);
    QString Finish(bool ok);

    bool Exec(const QString& statement);
    // A statement prepared once per opening; the database parses it only then.
    QSqlQuery& Prepared(std::optional<QSqlQuery>& query, const QString& statement);
    // The id of a node row, added in the running transaction when it is new.
    std::optional<qint64> NodeId(const HistoryRead& read);
    std::optional<QList<qint64>> NodeIds(const NodeKey& key);
    // Runs `select` on the reads of the node in [from, to]: "%1" in it stands for the
    // node's row ids, the two values after them for from and to.
    bool SelectReads(QSqlQuery& query, const NodeKey& key, qint64 from, qint64 to, const QString& select);

    QString connection_;
    bool open_ = false;
    bool failed_ = false;
    QString error_;
    // (section, name, slave, register) -> node row id.
    QHash<QString, qint64> nodeIds_;
    std::optional<QSqlQuery> begin_, commit_, insertRead_, insertLine_, insertNode_;
};
