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
    // One wake-up for any number of frames, without payload and made by name, so that
    // nothing crosses but through the queue above (as LineThread's own wake-up).
    if (post)
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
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
    const std::vector<LineFrame> frames = Take();
    if (!frames.empty())
        emit FramesSeen(frames);
}

void LineFrames::CountListeners()
{
    listeners_.store(receivers(SIGNAL(FramesSeen(std::vector<LineFrame>))), std::memory_order_relaxed);
}

// Both run with Qt's connection lock held, where no QObject function may be called: they
// count, and a disconnection of everything at once has the count made afresh later.
void LineFrames::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&LineFrames::FramesSeen))
        listeners_.fetch_add(1, std::memory_order_relaxed);
}

void LineFrames::disconnectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&LineFrames::FramesSeen))
        listeners_.fetch_sub(1, std::memory_order_relaxed);
    else if (!signal.isValid())
        QMetaObject::invokeMethod(this, &LineFrames::CountListeners, Qt::QueuedConnection);
}
