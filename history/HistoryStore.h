#pragma once
// The station's history: node reads and event log lines in an SQLite database,
// history/history.sqlite under the working folder.
//
// Rows are collected in memory and handed over in one batch by Commit, which the
// station calls at the end of each scheduler tick and each block read; rows recorded
// anywhere else are handed over as soon as control returns to the event loop. The
// batches go to the store's own thread (HistoryWriter), which writes the batches of a
// few seconds as one transaction, so that recording costs the station's thread a few
// microseconds and never the wait for the disk. The queries see every batch handed over
// before them; the trend asks without waiting (AskPoints).
//
// Any failure (folder not writable, disk full, another station's history, a file that
// is not the station's, a file corrupt) closes the store and is told once through
// Unavailable; the store records nothing until it is opened again.
#include "history/HistoryRecord.h"
#include "history/HistoryWriter.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
    // A node read with the two lines the log showed for it, at the read's moment: its
    // stamp line, black as every stamp, and its message line in `messageColour`. The
    // row's value, verdict and reason are the read's own.
    void RecordRead(const HistoryRead& read, const QString& stampLine, const QString& messageLine, QRgb messageColour);
    // A read the log showed no lines for.
    void Record(const HistoryRead& read);
    // A line of the log that belongs to no read.
    void Record(const HistoryLine& line);
    // The rows waiting, a read's two lines counted with it.
    int Pending() const { return pending_.rows; }
    // Hands the pending rows over as one batch. False when the store is closed.
    bool Commit();
    // Waits until every batch handed over is written to the file and its outcome told;
    // true when the store is still open.
    bool Sync();
    // The number of the last batch handed over. A query sees it and every one before;
    // ReadsCommitted tells each batch's number.
    qint64 LastBatch() const { return batch_; }

    // Deletes the reads and lines older than `cutoff` (ms since the epoch), after the
    // batches handed over before.
    void DeleteBefore(qint64 cutoff);

    // A node's reads in [from, to], in time order, for drawing.
    std::vector<TrendPoint> Points(const NodeKey& key, qint64 from, qint64 to);
    // The same without waiting: `answer` gets them, with the reasons of the failed reads,
    // on this thread once they are read (false when the query failed), unless `context`
    // is gone by then. They hold every batch up to LastBatch() as it was at the asking.
    using PointsAnswer = std::function<void(TrendReads reads, bool ok)>;
    void AskPoints(const NodeKey& key, qint64 from, qint64 to, QObject* context, PointsAnswer answer);
    // Several nodes' reads in [from, to] reduced on the store's thread to a plot `columns`
    // pixels wide (ColumnReduction in history/Reduce.h), without waiting: `answer` gets
    // one TrendReads per key, in the keys' order, on this thread once they are read, as
    // AskPoints does. What crosses over is bounded by the columns, not by the reads.
    using TrendAnswer = std::function<void(std::vector<TrendReads> lines, bool ok)>;
    void AskTrend(const std::vector<NodeKey>& keys, qint64 from, qint64 to, int columns, QObject* context,
                  TrendAnswer answer);
    // A node's reads in [from, to] with every column, in time order, handed over one by
    // one (on the store's thread, while the caller waits). False when the query failed.
    bool Reads(const NodeKey& key, qint64 from, qint64 to, const std::function<void(const HistoryRead&)>& each);
    // A transition of a node's alarm, for the alarm journal.
    void Record(const HistoryAlarm& alarm);
    // The alarm journal's rows in [from, to], in the order they were written.
    std::vector<HistoryAlarm> Alarms(qint64 from, qint64 to);
    // The same without waiting, as AskPoints answers (an empty list and false when the
    // query failed).
    using AlarmsAnswer = std::function<void(std::vector<HistoryAlarm> alarms, bool ok)>;
    void AskAlarms(qint64 from, qint64 to, QObject* context, AlarmsAnswer answer);
    // The log lines in [from, to], in the order they were written, as the view log_lines
    // gives them.
    std::vector<HistoryLine> Lines(qint64 from, qint64 to);

signals:
    // Once a batch is in the history (every query from now on sees it): its number and
    // its reads.
    void ReadsCommitted(qint64 batch, const QList<HistoryRead>& reads);
    // The store could not open or went out of use; the reason in the database's words.
    void Unavailable(const QString& reason);

private:
    // The store's thread: runs the jobs one after another and, between them, writes the
    // group waiting once its time is up.
    void Run();
    // Runs work on the store's thread and waits for it.
    void Wait(const std::function<void()>& work);
    // Runs a job on the store's thread without waiting.
    void Post(std::function<void()> job);
    // Runs work there without waiting; its outcome is told back.
    void Post(const std::function<QString()>& work, qint64 batch, const QList<HistoryRead>& reads = {});
    // On the store's thread: tells the outcome of work of the opening `opening`.
    void Tell(int opening, const QString& reason, qint64 batch = 0, const QList<HistoryRead>& reads = {});
    // On the store's thread: hands `outcome` to the station's thread, where Deliver runs it.
    void Back(std::function<void()> outcome);
    Q_INVOKABLE void Deliver();
    // The outcome of posted work, back on the station's thread.
    void Done(int opening, const QString& reason, qint64 batch, const QList<HistoryRead>& reads);
    bool Fail(const QString& reason);
    void Close();

    // Everything that crosses between the threads goes through the two queues below,
    // under their mutexes; Qt's event only wakes the station's thread to look.
    std::mutex jobsMutex_;
    std::condition_variable jobsWake_, jobDone_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::mutex outboxMutex_;
    std::deque<std::function<void()>> outbox_;
    std::unique_ptr<HistoryWriter> writer_;
    // On the store's thread only: when the group waiting is due, for the opening noted.
    std::optional<std::chrono::steady_clock::time_point> groupDue_;
    int groupOpening_ = 0;
    std::thread thread_;
    QString path_;
    QString error_;
    bool open_ = false;
    // Counts the openings, so that news of an earlier one is not taken for the present.
    int opening_ = 0;
    qint64 batch_ = 0;
    HistoryBatch pending_;
    QTimer flush_;
};
