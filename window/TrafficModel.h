#pragma once
// The rows of the traffic window: the last kRing frames of the line, one row each, as a
// ring, so that adding a frame costs the same after a week as after a minute. A filter
// shows the frames of one slave (and the line's events that name none). Paused, the
// model keeps collecting frames without showing them, so that the rows stand still to
// be read and copied; they are shown when it goes on.
#include "link/LineFrame.h"

#include <QAbstractTableModel>
#include <deque>
#include <vector>

class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRing = 10000;
    enum Column { Time, Direction, Slave, Function, Bytes, Decoding, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Add(const LineFrame& frame);
    // Frames in order, shown with one removal and one insertion of rows at most.
    void AddFrames(const std::vector<LineFrame>& frames);
    void Clear();
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // -1: every slave.
    void SetSlaveFilter(int slave);
    int SlaveFilter() const { return slave_; }

    // The frame of a row; the frames collected while paused and not shown yet.
    const LineFrame& FrameAt(int row) const;
    int Held() const { return int(held_.size()); }
    // The rows as text, one line each (FrameLine), in row order.
    QString RowsText(const QList<int>& rows) const;

private:
    bool Shows(const LineFrame& frame) const;
    // Adds to the ring and shows them, telling the views once.
    void Insert(const LineFrame* frames, size_t count);
    void Rebuild();

    std::deque<LineFrame> ring_;
    quint64 firstSeq_ = 0; // the sequence number of ring_.front()
    std::deque<quint64> rows_; // the sequence numbers of the frames shown
    std::deque<LineFrame> held_;
    bool paused_ = false;
    int slave_ = -1;
};
