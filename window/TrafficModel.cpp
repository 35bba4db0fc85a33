#include "window/TrafficModel.h"

#include "link/FrameText.h"

#include <QColor>
#include <QFont>

namespace {
// So many frames held while paused are shown in one reset rather than row by row.
constexpr size_t kResetAbove = 200;
} // namespace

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
    return slave_ < 0 || frame.slave < 0 || frame.slave == slave_;
}

void TrafficModel::Insert(const LineFrame& frame, bool announce)
{
    ring_.push_back(frame);
    const quint64 seq = firstSeq_ + ring_.size() - 1;
    if (ring_.size() > size_t(kRing)) {
        if (!rows_.empty() && rows_.front() == firstSeq_) {
            if (announce)
                beginRemoveRows({}, 0, 0);
            rows_.pop_front();
            if (announce)
                endRemoveRows();
        }
        ring_.pop_front();
        ++firstSeq_;
    }
    if (!Shows(frame))
        return;
    const int row = int(rows_.size());
    if (announce)
        beginInsertRows({}, row, row);
    rows_.push_back(seq);
    if (announce)
        endInsertRows();
}

void TrafficModel::Add(const LineFrame& frame)
{
    if (paused_) {
        held_.push_back(frame);
        if (held_.size() > size_t(kRing))
            held_.pop_front();
        return;
    }
    Insert(frame, true);
}

void TrafficModel::Clear()
{
    beginResetModel();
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
    std::deque<LineFrame> held = std::move(held_);
    held_.clear();
    if (held.size() <= kResetAbove) {
        for (const LineFrame& frame : held)
            Insert(frame, true);
        return;
    }
    beginResetModel();
    for (const LineFrame& frame : held)
        Insert(frame, false);
    endResetModel();
}

void TrafficModel::SetSlaveFilter(int slave)
{
    if (slave == slave_)
        return;
    beginResetModel();
    slave_ = slave;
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
