#pragma once
// The point where a line's frames go to whoever shows them (the traffic window). The
// line's thread publishes each frame it sends, receives or notes; the frames reach the
// thread that made this object (the station's) through a std::mutex queue that one
// payload-free queued call empties, and are emitted there as FramesSeen, all that came
// since the last time, in order. With nothing connected to FramesSeen a line publishes nothing: Listening() is
// one relaxed atomic load, so a request pays nothing for a view nobody has open.
//
// The queue holds at most kQueueLimit frames: a station's thread held up longer loses
// the oldest, and says how many with one event frame.
#include "link/LineFrame.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

class LineFrames : public QObject {
    Q_OBJECT
public:
    static constexpr int kQueueLimit = 10000;

    using QObject::QObject;

    // Any thread: something is connected to FramesSeen.
    bool Listening() const { return listeners_.load(std::memory_order_relaxed) > 0; }
    // Any thread; nothing happens while nobody listens.
    void Publish(LineFrame frame);
    // The frames published and not yet emitted, in order (the station's thread).
    std::vector<LineFrame> Take();

signals:
    void FramesSeen(const std::vector<LineFrame>& frames);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private slots:
    void Deliver();

private:
    void CountListeners();

    std::atomic<int> listeners_{0};
    std::mutex mutex_;
    std::deque<LineFrame> queue_;
    quint64 lost_ = 0;
    bool deliveryPosted_ = false;
};
