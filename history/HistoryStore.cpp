/*
 * Collects rows on the owner's thread and sends them as numbered batches to one worker thread, the
 * only place where the writer is called. Work travels there as closures in jobs_, first in, first
 * out, so a query sees the batches posted before it and Wait doubles as a barrier. Outcomes come
 * back through outbox_ and run in Deliver. The fields open_, opening_, error_ and pending_ belong
 * to the owner's thread, so jobs carry copies of what they need, above all the opening number by
 * which Done drops stale news.
 */
#include "history/HistoryStore.h"

#include "history/HistoryWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <pthread.h>

// The thread starts inside the initializer list. Run may use only members declared before thread_,
// which exist by then; a member it needs must not be declared after it.
HistoryStore::HistoryStore(QObject* parent)
    : QObject(parent), writer_(std::make_unique<HistoryWriter>()), thread_([this] { Run(); })
{
    pthread_setname_np(thread_.native_handle(), "history");
    // Rows recorded outside a tick or a block read are handed over once the handler
    // that recorded them has returned.
    flush_.setSingleShot(true);
    flush_.setInterval(0);
    connect(&flush_, &QTimer::timeout, this, [this] { Commit(); });
}

// The order matters: the last batch is posted first, the job that stops the writer queues behind
// it, and only then is the thread told to end.
HistoryStore::~HistoryStore()
{
    // Nobody is told any more: the station is going away.
    blockSignals(true);
    Commit();
    Wait([this] {
        groupDue_.reset();
        writer_->Stop();
    });
    {
        const std::lock_guard lock(jobsMutex_);
        stopping_ = true;
    }
    jobsWake_.notify_one();
    thread_.join();
}

// Looks at stopping_ only with the queue empty, so jobs posted before the stop still run.
void HistoryStore::Run()
{
    std::unique_lock lock(jobsMutex_);
    for (;;) {
        if (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            // Runs unlocked, because Wait's job takes jobsMutex_ itself and other threads must be
            // able to post meanwhile.
            job();
            // Destroys what the job captured while the mutex is still free.
            job = nullptr;
            lock.lock();
            continue;
        }
        if (stopping_)
            return;
        if (!groupDue_) {
            jobsWake_.wait(lock);
        } else if (jobsWake_.wait_until(lock, *groupDue_) == std::cv_status::timeout && jobs_.empty()) {
            // A job that arrived at the deadline goes first; the overdue time then makes the next
            // wait return at once. If a query has written the group already, Flush finds it empty
            // and does nothing.
            groupDue_.reset();
            lock.unlock();
            Tell(groupOpening_, writer_->Flush());
            lock.lock();
        }
    }
}

void HistoryStore::Post(std::function<void()> job)
{
    {
        const std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsWake_.notify_one();
}

// Must not be called on the store's thread, which would wait for itself. The references to work
// and done stay valid because the caller's frame is held until done is set.
void HistoryStore::Wait(const std::function<void()>& work)
{
    bool done = false;
    Post([&] {
        work();
        const std::lock_guard lock(jobsMutex_);
        done = true;
        jobDone_.notify_one();
    });
    std::unique_lock lock(jobsMutex_);
    jobDone_.wait(lock, [&done] { return done; });
}

// Reads opening_ here, on the calling thread, since no mutex guards it.
void HistoryStore::Post(const std::function<QString()>& work, qint64 batch, const QList<HistoryRead>& reads)
{
    const int opening = opening_;
    Post([this, opening, work, batch, reads] { Tell(opening, work(), batch, reads); });
}

// Success without reads, as after a deletion or a conversion, is not reported at all.
void HistoryStore::Tell(int opening, const QString& reason, qint64 batch, const QList<HistoryRead>& reads)
{
    if (reason.isEmpty() && reads.isEmpty())
        return;
    Back([this, opening, reason, batch, reads] { Done(opening, reason, batch, reads); });
}

void HistoryStore::Back(std::function<void()> outcome)
{
    bool first;
    {
        const std::lock_guard lock(outboxMutex_);
        // One event serves every outcome queued before Deliver runs: three in a row post one
        // event, and the next after the swap posts another.
        first = outbox_.empty();
        outbox_.push_back(std::move(outcome));
    }
    // The event carries nothing: Deliver takes the outcomes from the queue.
    if (first)
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void HistoryStore::Deliver()
{
    std::deque<std::function<void()>> outcomes;
    {
        const std::lock_guard lock(outboxMutex_);
        // Taken out in one swap so that the outcomes run without the mutex and the worker can go
        // on adding.
        outcomes.swap(outbox_);
    }
    for (std::function<void()>& outcome : outcomes) {
        outcome();
        outcome = nullptr;
    }
}

// After a failure open_ is false, so failures of jobs already queued are not told again. Work
// posted in opening 3 and reported in opening 4 is dropped too.
void HistoryStore::Done(int opening, const QString& reason, qint64 batch, const QList<HistoryRead>& reads)
{
    // A failure told already, or news of a store closed since.
    if (opening != opening_ || !open_)
        return;
    if (!reason.isEmpty()) {
        Fail(reason);
        return;
    }
    if (!reads.isEmpty())
        emit ReadsCommitted(batch, reads);
}

bool HistoryStore::Open(const QString& workingFolder)
{
    // Before Close, which would throw the pending rows away.
    Commit();
    Close();
    Wait([this] {
        groupDue_.reset();
        writer_->Stop();
    });
    // From here on, outcomes of the previous opening that are still queued no longer match.
    ++opening_;
    error_.clear();
    const QDir dir(workingFolder);
    path_ = QDir::toNativeSeparators(dir.filePath(FolderName() + QLatin1Char('/') + FileName()));
    if (!dir.mkpath(FolderName()))
        return Fail(
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(dir.filePath(FolderName()))));
    QString reason;
    bool converting = false;
    // The job may read path_ and write the locals without a lock because this thread is blocked
    // meanwhile.
    Wait([this, &reason, &converting] {
        reason = writer_->Open(path_);
        converting = writer_->Converting();
    });
    if (!reason.isEmpty())
        return Fail(reason);
    open_ = true;
    // A history of an earlier version is converted on the store's thread while the
    // station starts; what is recorded meanwhile waits behind it.
    if (converting)
        Post([this] { return writer_->Convert(); }, 0);
    return true;
}

void HistoryStore::RecordRead(const HistoryRead& read, const QString& stampLine, const QString& messageLine,
                              QRgb messageColour)
{
    if (!open_)
        return;
    // Counts as three rows but takes two places in the log's order, one for each line.
    pending_.AddRead(read, ReadLines{stampLine, messageLine, messageColour});
    // A shot already due takes these rows along.
    if (!flush_.isActive())
        flush_.start();
}

void HistoryStore::Record(const HistoryRead& read)
{
    if (!open_)
        return;
    pending_.AddRead(read);
    if (!flush_.isActive())
        flush_.start();
}

void HistoryStore::Record(const HistoryLine& line)
{
    if (!open_)
        return;
    pending_.AddLine(line);
    if (!flush_.isActive())
        flush_.start();
}

void HistoryStore::Record(const HistoryAlarm& alarm)
{
    if (!open_)
        return;
    // Adds a row but no place in the log's order, as the journal is a table of its own.
    pending_.AddAlarm(alarm);
    if (!flush_.isActive())
        flush_.start();
}

// With nothing pending it succeeds without using up a batch number; when closed it discards the
// rows.
bool HistoryStore::Commit()
{
    flush_.stop();
    if (!open_) {
        pending_ = {};
        return false;
    }
    if (pending_.IsEmpty())
        return true;
    // The lists are shared with the writer, not copied; the store starts new ones.
    const HistoryBatch batch = std::exchange(pending_, {});
    const int opening = opening_;
    Post(
        [this, batch, opening] {
            // Take only adds the batch to the group in memory. It can be reported as committed
            // before it is on disk because each query writes the group first.
            QString reason = writer_->Take(batch);
            if (reason.isEmpty() && writer_->GroupDue()) {
                groupDue_.reset();
                reason = writer_->Flush();
            } else if (reason.isEmpty() && !groupDue_) {
                groupOpening_ = opening;
                // Set by the first batch of a group and not moved by later ones, so steady
                // recording cannot put the write off.
                groupDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(HistoryWriter::GroupMs);
            }
            return reason;
        },
        ++batch_, batch.reads);
    return true;
}

// Covers only what Commit has handed over; rows still in pending_ stay there.
bool HistoryStore::Sync()
{
    if (open_)
        Post([this] { return writer_->Flush(); }, 0);
    Wait([] {});
    // The outcomes of the batches written so far are waiting for this thread.
    Deliver();
    // Read after Deliver, which may just have closed the store over a failed write.
    return open_;
}

void HistoryStore::DeleteBefore(qint64 cutoff)
{
    if (open_)
        Post([this, cutoff] { return writer_->DeleteBefore(cutoff); }, 0);
}

// Both ends are included. An empty result can also mean a closed store or a failed query, and a
// failure closes the store.
std::vector<TrendPoint> HistoryStore::Points(const NodeKey& key, qint64 from, qint64 to)
{
    TrendReads reads;
    if (!open_)
        return {};
    QString reason;
    Wait([&] { reason = writer_->Points(key, from, to, reads); });
    if (!reason.isEmpty()) {
        Fail(reason);
        return {};
    }
    return std::move(reads.points);
}

// Posts a job even when the store is closed, so the answer never comes before this call returns. A
// null context gets no answer.
void HistoryStore::AskPoints(const NodeKey& key, qint64 from, qint64 to, QObject* context, PointsAnswer answer)
{
    const int opening = opening_;
    const bool open = open_;
    const QPointer<QObject> target(context);
    Post([this, opening, open, key, from, to, target, answer = std::move(answer)] {
        // Shared because std::function needs a copyable closure; the points themselves are moved
        // to the answer, not copied.
        auto reads = std::make_shared<TrendReads>();
        const QString reason = open ? writer_->Points(key, from, to, *reads) : QString();
        Back([this, opening, open, reason, reads, target, answer] {
            // Unavailable is thus emitted before the answer. The opening number holds back only
            // the failure: a good result is answered even after a reopening.
            if (!reason.isEmpty())
                Done(opening, reason, 0, {});
            if (target)
                answer(reason.isEmpty() ? std::move(*reads) : TrendReads{}, open && reason.isEmpty());
        });
    });
}

void HistoryStore::AskTrend(const std::vector<NodeKey>& keys, qint64 from, qint64 to, int columns, QObject* context,
                            TrendAnswer answer)
{
    const int opening = opening_;
    const bool open = open_;
    const QPointer<QObject> target(context);
    Post([this, opening, open, keys, from, to, columns, target, answer = std::move(answer)] {
        auto lines = std::make_shared<std::vector<TrendReads>>(keys.size());
        const QString reason = open ? writer_->Trends(keys, from, to, columns, *lines) : QString();
        // The count keeps the answer's shape on failure: three keys give three empty TrendReads.
        Back([this, opening, open, reason, lines, target, answer, count = keys.size()] {
            if (!reason.isEmpty())
                Done(opening, reason, 0, {});
            if (target)
                answer(reason.isEmpty() ? std::move(*lines) : std::vector<TrendReads>(count), open && reason.isEmpty());
        });
    });
}

// The callback must not call a waiting method of this store, which would deadlock. Reads passed on
// before a failure are not taken back.
bool HistoryStore::Reads(const NodeKey& key, qint64 from, qint64 to,
                         const std::function<void(const HistoryRead&)>& each)
{
    if (!open_)
        return false;
    QString reason;
    Wait([&] { reason = writer_->Reads(key, from, to, each); });
    return reason.isEmpty() || Fail(reason);
}

std::vector<HistoryLine> HistoryStore::Lines(qint64 from, qint64 to)
{
    std::vector<HistoryLine> lines;
    if (!open_)
        return lines;
    QString reason;
    Wait([&] { reason = writer_->Lines(from, to, lines); });
    if (!reason.isEmpty()) {
        lines.clear();
        Fail(reason);
    }
    return lines;
}

std::vector<HistoryAlarm> HistoryStore::Alarms(qint64 from, qint64 to)
{
    std::vector<HistoryAlarm> alarms;
    if (!open_)
        return alarms;
    QString reason;
    Wait([&] { reason = writer_->Alarms(from, to, alarms); });
    if (!reason.isEmpty()) {
        // The writer appends row by row, so a failure midway would leave part of the list.
        alarms.clear();
        Fail(reason);
    }
    return alarms;
}

void HistoryStore::AskAlarms(qint64 from, qint64 to, QObject* context, AlarmsAnswer answer)
{
    const int opening = opening_;
    const bool open = open_;
    const QPointer<QObject> target(context);
    Post([this, opening, open, from, to, target, answer = std::move(answer)] {
        auto alarms = std::make_shared<std::vector<HistoryAlarm>>();
        const QString reason = open ? writer_->Alarms(from, to, *alarms) : QString();
        Back([this, opening, open, reason, alarms, target, answer] {
            if (!reason.isEmpty())
                Done(opening, reason, 0, {});
            if (target)
                answer(reason.isEmpty() ? std::move(*alarms) : std::vector<HistoryAlarm>{}, open && reason.isEmpty());
        });
    });
}

// Closes before the signal, so that a handler finds the store closed and may open it again.
// Returns false for callers to pass on.
bool HistoryStore::Fail(const QString& reason)
{
    error_ = reason;
    Close();
    emit Unavailable(error_);
    return false;
}

// Ends recording on this side only; the database is closed by the writer, in Stop or after its own
// failure.
void HistoryStore::Close()
{
    flush_.stop();
    pending_ = {};
    open_ = false;
}
