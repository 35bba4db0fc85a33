#include "history/HistoryStore.h"

#include "history/HistoryWriter.h"

#include <QCoreApplication>
#include <QDir>

HistoryStore::HistoryStore(QObject* parent)
    : QObject(parent), worker_(new QObject), writer_(std::make_unique<HistoryWriter>())
{
    thread_.setObjectName(QStringLiteral("history"));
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
    Wait([this] { writer_->Close(); });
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
        [this, opening, work, batch, reads] {
            const QString reason = work();
            QMetaObject::invokeMethod(
                this, [this, opening, reason, batch, reads] { Done(opening, reason, batch, reads); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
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
    Wait([this] { writer_->Close(); });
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
    reads_.append(read);
    if (!flush_.isActive())
        flush_.start();
}

void HistoryStore::Record(const HistoryLine& line)
{
    if (!open_)
        return;
    lines_.append(line);
    if (!flush_.isActive())
        flush_.start();
}

bool HistoryStore::Commit()
{
    flush_.stop();
    if (!open_) {
        reads_.clear();
        lines_.clear();
        return false;
    }
    if (reads_.isEmpty() && lines_.isEmpty())
        return true;
    // The lists are shared with the writer, not copied; the store starts new ones.
    const QList<HistoryRead> reads = std::exchange(reads_, {});
    const QList<HistoryLine> lines = std::exchange(lines_, {});
    Post([this, reads, lines] { return writer_->Write(reads, lines); }, ++batch_, reads);
    return true;
}

bool HistoryStore::Sync()
{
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
    std::vector<TrendPoint> points;
    if (!open_)
        return points;
    QString reason;
    Wait([&] { reason = writer_->Points(key, from, to, points); });
    if (!reason.isEmpty()) {
        points.clear();
        Fail(reason);
    }
    return points;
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
    reads_.clear();
    lines_.clear();
    open_ = false;
}
