#include "history/HistoryStore.h"

#include "history/HistoryWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

HistoryStore::HistoryStore(QObject* parent)
    : QObject(parent), worker_(new QObject), writer_(std::make_unique<HistoryWriter>()), group_(new QTimer(worker_))
{
    thread_.setObjectName(QStringLiteral("history"));
    group_->setSingleShot(true);
    group_->setInterval(HistoryWriter::GroupMs);
    connect(group_, &QTimer::timeout, worker_, [this] { Tell(groupOpening_, writer_->Flush()); });
    worker_->moveToThread(&thread_);
    thread_.start();
    // Rows recorded outside a tick or a block read are handed over once the handler
    // that recorded them has returned.
    flush_.setSingleShot(true);
    flush_.setInterval(0);
    connect(&flush_, &QTimer::timeout, this, [this] { Commit(); });
}

HistoryStore::~HistoryStore()
{
    // Nobody is told any more: the station is going away.
    blockSignals(true);
    Commit();
    Wait([this] {
        group_->stop();
        writer_->Stop();
    });
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void HistoryStore::Wait(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(worker_, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void HistoryStore::Post(const std::function<QString()>& work, qint64 batch, const QList<HistoryRead>& reads)
{
    const int opening = opening_;
    QMetaObject::invokeMethod(
        worker_,
        [this, opening, work, batch, reads] { Tell(opening, work(), batch, reads); }, Qt::QueuedConnection);
}

void HistoryStore::Tell(int opening, const QString& reason, qint64 batch, const QList<HistoryRead>& reads)
{
    if (reason.isEmpty() && reads.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this, [this, opening, reason, batch, reads] { Done(opening, reason, batch, reads); }, Qt::QueuedConnection);
}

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
    Commit();
    Close();
    Wait([this] {
        group_->stop();
        writer_->Stop();
    });
    ++opening_;
    error_.clear();
    const QDir dir(workingFolder);
    path_ = QDir::toNativeSeparators(dir.filePath(FolderName() + QLatin1Char('/') + FileName()));
    if (!dir.mkpath(FolderName()))
        return Fail(QStringLiteral("cannot make the folder %1")
                        .arg(QDir::toNativeSeparators(dir.filePath(FolderName()))));
    QString reason;
    Wait([this, &reason] { reason = writer_->Open(path_); });
    if (!reason.isEmpty())
        return Fail(reason);
    open_ = true;
    return true;
}

void HistoryStore::Record(const HistoryRead& read)
{
    if (!open_)
        return;
    // A read's own stamp and message are the two lines recorded just before it.
    const qsizetype lines = pending_.lines.size();
    pending_.readLines.append(lines - linesBeforeRead_ >= 2 ? int(lines - 2) : -1);
    pending_.reads.append(read);
    linesBeforeRead_ = lines;
    if (!flush_.isActive())
        flush_.start();
}

void HistoryStore::Record(const HistoryLine& line)
{
    if (!open_)
        return;
    pending_.lines.append(line);
    if (!flush_.isActive())
        flush_.start();
}

bool HistoryStore::Commit()
{
    flush_.stop();
    if (!open_) {
        pending_ = {};
        linesBeforeRead_ = 0;
        return false;
    }
    if (pending_.IsEmpty())
        return true;
    // The lists are shared with the writer, not copied; the store starts new ones.
    const HistoryBatch batch = std::exchange(pending_, {});
    linesBeforeRead_ = 0;
    const int opening = opening_;
    Post(
        [this, batch, opening] {
            QString reason = writer_->Take(batch);
            if (reason.isEmpty() && writer_->GroupDue()) {
                reason = writer_->Flush();
            } else if (reason.isEmpty() && !group_->isActive()) {
                groupOpening_ = opening;
                group_->start();
            }
            return reason;
        },
        ++batch_, batch.reads);
    return true;
}

bool HistoryStore::Sync()
{
    if (open_)
        Post([this] { return writer_->Flush(); });
    Wait([] {});
    // The outcomes of the batches written so far are on their way to this thread.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return open_;
}

void HistoryStore::DeleteBefore(qint64 cutoff)
{
    if (open_)
        Post([this, cutoff] { return writer_->DeleteBefore(cutoff); });
}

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

void HistoryStore::AskPoints(const NodeKey& key, qint64 from, qint64 to, QObject* context, PointsAnswer answer)
{
    const int opening = opening_;
    const bool open = open_;
    const QPointer<QObject> target(context);
    QMetaObject::invokeMethod(
        worker_,
        [this, opening, open, key, from, to, target, answer = std::move(answer)] {
            auto reads = std::make_shared<TrendReads>();
            const QString reason = open ? writer_->Points(key, from, to, *reads) : QString();
            QMetaObject::invokeMethod(
                this,
                [this, opening, open, reason, reads, target, answer] {
                    if (!reason.isEmpty())
                        Done(opening, reason, 0, {});
                    if (target)
                        answer(reason.isEmpty() ? std::move(*reads) : TrendReads{}, open && reason.isEmpty());
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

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

bool HistoryStore::Fail(const QString& reason)
{
    error_ = reason;
    Close();
    emit Unavailable(error_);
    return false;
}

void HistoryStore::Close()
{
    flush_.stop();
    pending_ = {};
    linesBeforeRead_ = 0;
    open_ = false;
}
