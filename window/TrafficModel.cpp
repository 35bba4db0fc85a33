/*
 * Keeps recent line frames in ring_ and lists those that pass the slave filter in rows_. Each
 * frame has a running sequence number, and rows_ stores these numbers instead of positions, so
 * dropping old frames from the front needs no renumbering. AddFrames passes batches to Insert, or
 * to held_ while paused; SetPaused(false) sends the held frames down the same path. Changing the
 * filter rebuilds rows_ from the ring. Numbers in rows_ must ascend and refer to frames still in
 * ring_.
 */
#include "window/TrafficModel.h"

#include "link/FrameText.h"

#include <QColor>
#include <QFont>

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

const LineFrame& TrafficModel::FrameAt(int row) const
{
    // Turns a sequence number into a ring position: with firstSeq_ 500, a row holding 512 reads
    // ring_[12]. The row must be in range; nothing is checked here.
    return ring_[size_t(rows_[size_t(row)] - firstSeq_)];
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LineFrame& frame = FrameAt(index.row());
    if (role == Qt::ForegroundRole && frame.direction == FrameDirection::Event)
        return QColor(Qt::darkRed);
    if (role == Qt::FontRole && index.column() == Bytes)
        return QFont(QStringLiteral("monospace"));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time: return FrameTimeText(frame.msecs);
    case Direction: return DirectionText(frame);
    // A negative slave or function means the frame has none, and the cell stays empty.
    case Slave: return frame.slave >= 0 ? QVariant(frame.slave) : QVariant();
    case Function: return frame.function >= 0 ? QVariant(frame.function) : QVariant();
    case Bytes: return HexText(frame.bytes, frame.length);
    case Decoding: return frame.decoding;
    default: return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const names[] = {"Time", "Direction", "Slave", "Function", "Bytes", "Decoding"};
    return section >= 0 && section < Columns ? QString::fromLatin1(names[section]) : QVariant();
}

bool TrafficModel::Shows(const LineFrame& frame) const
{
    // A negative filter lets everything through, and frames without a slave pass any filter.
    return slave_ < 0 || frame.slave < 0 || frame.slave == slave_;
}

void TrafficModel::Insert(const LineFrame* frames, size_t count)
{
    if (count == 0)
        return;
    if (count >= size_t(kRing)) {
        // The batch alone fills the ring: its last frames, in one reset.
        beginResetModel();
        // Skips the numbers of the old ring and of the batch's frames that are not kept. From 0
        // with 4000 frames in the ring, a batch of 12000 gives 0 + 4000 + 2000 = 6000.
        firstSeq_ += ring_.size() + (count - size_t(kRing));
        ring_.assign(frames + (count - size_t(kRing)), frames + count);
        Rebuild();
        endResetModel();
        return;
    }
    // The oldest frames that make room, and their rows.
    const size_t drop = ring_.size() + count > size_t(kRing) ? ring_.size() + count - size_t(kRing) : 0;
    // With 9990 frames in the ring and 30 arriving, drop is 20. As rows_ ascends, the rows that
    // lose their frames form a run at its start.
    size_t rowsGone = 0;
    while (rowsGone < rows_.size() && rows_[rowsGone] < firstSeq_ + drop)
        ++rowsGone;
    if (rowsGone > 0) {
        beginRemoveRows({}, 0, int(rowsGone) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + qsizetype(rowsGone));
        endRemoveRows();
    }
    // The ring is cut only after the rows are gone; otherwise a view asking during the removal
    // could reach FrameAt with a number below firstSeq_.
    ring_.erase(ring_.begin(), ring_.begin() + qsizetype(drop));
    firstSeq_ += drop;
    std::vector<quint64> shown;
    for (size_t k = 0; k < count; ++k) {
        ring_.push_back(frames[k]);
        if (Shows(frames[k]))
            shown.push_back(firstSeq_ + ring_.size() - 1);
    }
    // An empty insertion would give beginInsertRows a last row before its first.
    if (shown.empty())
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(shown.size()) - 1);
    rows_.insert(rows_.end(), shown.begin(), shown.end());
    endInsertRows();
}

void TrafficModel::Add(const LineFrame& frame)
{
    AddFrames({frame});
}

void TrafficModel::AddFrames(const std::vector<LineFrame>& frames)
{
    if (paused_) {
        held_.insert(held_.end(), frames.begin(), frames.end());
        // Held frames are bounded like the ring; the oldest go first in a long pause.
        if (held_.size() > size_t(kRing))
            held_.erase(held_.begin(), held_.begin() + qsizetype(held_.size() - size_t(kRing)));
        return;
    }
    Insert(frames.data(), frames.size());
}

void TrafficModel::Clear()
{
    beginResetModel();
    // Numbering continues past the cleared frames. The pause state and the filter stay as they
    // are.
    firstSeq_ += ring_.size();
    ring_.clear();
    rows_.clear();
    held_.clear();
    endResetModel();
}

void TrafficModel::SetPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused_)
        return;
    // Insert takes a pointer to contiguous frames, which a deque does not offer, hence the copy
    // into a vector.
    const std::vector<LineFrame> held(held_.begin(), held_.end());
    held_.clear();
    Insert(held.data(), held.size());
}

void TrafficModel::SetSlaveFilter(int slave)
{
    if (slave == slave_)
        return;
    beginResetModel();
    slave_ = slave;
    // Only the ring is filtered again; held frames meet the filter in Insert when the pause ends.
    Rebuild();
    endResetModel();
}

void TrafficModel::Rebuild()
{
    rows_.clear();
    for (size_t i = 0; i < ring_.size(); ++i)
        if (Shows(ring_[i]))
            rows_.push_back(firstSeq_ + i);
}

QString TrafficModel::RowsText(const QList<int>& rows) const
{
    QString text;
    for (int row : rows)
        if (row >= 0 && row < rowCount())
            text += FrameLine(FrameAt(row)) + QLatin1Char('\n');
    return text;
}
