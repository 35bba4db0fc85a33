#include "link/LineFrames.h"

#include "link/FrameText.h"

#include <QMetaMethod>

void LineFrames::Publish(LineFrame frame)
{
    if (!Listening())
        return;
    bool post = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= size_t(kQueueLimit)) {
            queue_.pop_front();
            ++lost_;
        }
        queue_.push_back(std::move(frame));
        post = !std::exchange(deliveryPosted_, true);
    }
    // One wake-up for any number of frames; what it hands over is in the queue above.
    if (post)
        QMetaObject::invokeMethod(this, &LineFrames::Deliver, Qt::QueuedConnection);
}

std::vector<LineFrame> LineFrames::Take()
{
    std::vector<LineFrame> frames;
    quint64 lost = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        deliveryPosted_ = false;
        frames.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        lost = std::exchange(lost_, 0);
    }
    if (lost > 0)
        frames.insert(frames.begin(), EventFrame(QStringLiteral("%1 frames not shown (the view fell behind)").arg(lost)));
    return frames;
}

void LineFrames::Deliver()
{
    for (const LineFrame& frame : Take())
        emit FrameSeen(frame);
}

void LineFrames::CountListeners()
{
    listeners_.store(receivers(SIGNAL(FrameSeen(LineFrame))), std::memory_order_relaxed);
}

void LineFrames::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&LineFrames::FrameSeen))
        CountListeners();
}

void LineFrames::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid signal: everything was disconnected at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&LineFrames::FrameSeen))
        CountListeners();
}
