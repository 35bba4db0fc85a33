#include "link/LineThread.h"

#include <QMetaObject>

namespace {

// The line before anything was opened: nothing is sent.
class NoLine : public ModbusLine {
public:
    bool Open(QString& reason) override
    {
        reason = QStringLiteral("No line");
        return false;
    }
    void Close() override {}
    bool IsOpen() const override { return false; }
    LineResult Read(int, int, int, int) override { return NotOpen(); }
    LineResult Write(int, int, int) override { return NotOpen(); }
    LineResult ReadBits(int, int, int, int) override { return NotOpen(); }
    LineResult WriteCoil(int, int, bool) override { return NotOpen(); }
    LineResult WriteRegisters(int, int, const std::vector<quint16>&) override { return NotOpen(); }

private:
    static LineResult NotOpen()
    {
        LineResult result;
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
};

} // namespace

LineThread::LineThread(QObject* parent) : QObject(parent), thread_([this] { Loop(); })
{
}

LineThread::~LineThread()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void LineThread::Post(Job job)
{
    ++pending_;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void LineThread::Loop()
{
    std::unique_ptr<ModbusLine> line = std::make_unique<NoLine>();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        line->SetFrames(&frames_);
        Done done = job(line);
        if (!line)
            line = std::make_unique<NoLine>();
        // A job that opened a new line hands it the frames for the jobs after it.
        line->SetFrames(&frames_);
        // The job and what it captured are released here, on the line's thread.
        job = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_.push_back(std::move(done));
        }
        // A wake-up without payload, made and delivered inside Qt: what it hands over is
        // only that there is something in the queue, which the mutex above guards.
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    }
    line->Close();
    line.reset();
    // Results nobody will apply any more go with the thread's last lock.
    const std::lock_guard<std::mutex> lock(mutex_);
    done_.clear();
}

void LineThread::Deliver()
{
    for (;;) {
        Done done;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (done_.empty())
                return;
            done = std::move(done_.front());
            done_.pop_front();
        }
        --pending_;
        if (done)
            done();
        emit JobDone();
    }
}
