#pragma once
// The station's history: node reads and event log lines in an SQLite database,
// history/history.sqlite under the working folder, through Qt SQL.
//
// Rows are collected in memory and handed over in one batch by Commit, which the
// station calls at the end of each scheduler tick and each block read; rows recorded
// anywhere else are handed over as soon as control returns to the event loop. Each
// batch is one transaction, written on the store's own thread (HistoryWriter), so that
// recording costs the window's thread a few microseconds and never the wait for the
// disk. The queries wait for the batches handed over before them.
//
// Any failure (folder not writable, disk full, file locked by another station or
// program, file corrupt) closes the store and is told once through Unavailable; the
// store records nothing until it is opened again.
#include "history/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class HistoryWriter;

class HistoryStore : public QObject {
    Q_OBJECT
public:
    explicit HistoryStore(QObject* parent = nullptr);
    // Writes what is pending and closes.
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
    // Hands the pending rows over as one transaction. False when the store is closed.
    bool Commit();
    // Waits until every batch handed over is written and its outcome told; true when
    // the store is still open.
    bool Sync();
    // The number of the last batch handed over. A query sees it and every one before;
    // ReadsCommitted tells each batch's number.
    qint64 LastBatch() const { return batch_; }

    // Deletes the reads and lines older than `cutoff` (ms since the epoch), after the
    // batches handed over before.
    void DeleteBefore(qint64 cutoff);

    // A node's reads in [from, to], in time order, for drawing.
    std::vector<TrendPoint> Points(const NodeKey& key, qint64 from, qint64 to);
    // A node's reads in [from, to] with every column, in time order, handed over one by
    // one (on the store's thread, while the caller waits). False when the query failed.
    bool Reads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    // The log lines in [from, to], in the order they were written.
    std::vector<HistoryLine> Lines(qint64 from, qint64 to);

signals:
    // Once a batch is written: its number and its reads.
    void ReadsCommitted(qint64 batch, const QList<HistoryRead>& reads);
    // The store could not open or went out of use; the reason in the database's words.
    void Unavailable(const QString& reason);

private:
    // Runs work on the store's thread and waits for it.
    void Wait(const std::function<void()>& work);
    // Runs work on the store's thread without waiting; its outcome is told back.
    void Post(const std::function<QString()>& work, qint64 batch = 0, const QList<HistoryRead>& reads = {});
    // The outcome of posted work, back on the window's thread.
    void Done(int opening, const QString& reason, qint64 batch, const QList<HistoryRead>& reads);
    bool Fail(const QString& reason);
    void Close();

    QThread thread_;
    QObject* worker_;  // lives on thread_: the context in which the writer is called
    std::unique_ptr<HistoryWriter> writer_;
    QString path_;
    QString error_;
    bool open_ = false;
    // Counts the openings, so that news of an earlier one is not taken for the present.
    int opening_ = 0;
    qint64 batch_ = 0;
    QList<HistoryRead> reads_;
    QList<HistoryLine> lines_;
    QTimer flush_;
};
