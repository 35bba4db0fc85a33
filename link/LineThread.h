#pragma once
// The line's own thread: every request of the line runs there, one job after another,
// so the station's thread never waits for a device. A job runs on the line's thread with
// the line, and returns what is to be done with its result on the station's thread (a
// continuation holding the result by value). Continuations run on the thread that
// made the LineThread, one after another in the order the jobs were posted.
//
// The hand-over in both directions goes through a std::mutex: jobs through a queue that
// the line's thread waits on, results through a queue that a payload-free queued call
// tells the station's thread to empty; the line object itself lives on the line's
// thread only (also its open, close and release). ThreadSanitizer sees both hand-overs.
#include "link/ModbusLine.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class LineThread : public QObject {
    Q_OBJECT
public:
    // Runs on the station's thread with the job's result.
    using Done = std::function<void()>;
    // Runs on the line's thread. `line` is the line the jobs share: a job may replace
    // it (open a new one); it is never null (a line that was never opened answers
    // every request with LineFailure::NotOpen).
    using Job = std::function<Done(std::unique_ptr<ModbusLine>& line)>;

    explicit LineThread(QObject* parent = nullptr);
    // Waits for the job in flight, drops those not begun, closes and releases the line.
    ~LineThread() override;

    // Queues a job; it runs after all jobs posted before it.
    void Post(Job job);
    // `work(line)` on the line's thread (a ModbusLine&), then `apply(result)` on the
    // station's thread.
    template <typename Work, typename Apply>
    void Run(Work work, Apply apply)
    {
        Post([work = std::move(work), apply = std::move(apply)](std::unique_ptr<ModbusLine>& line) mutable -> Done {
            auto result = work(*line);
            return [apply = std::move(apply), result = std::move(result)]() mutable { apply(std::move(result)); };
        });
    }

    // Jobs posted whose continuation has not yet run (station's thread).
    int Pending() const { return pending_; }

    // The frames of whatever line the jobs share, delivered on the station's thread.
    LineFrames& Frames() { return frames_; }

signals:
    // A continuation has run; Pending() says how many are still to come.
    void JobDone();

private slots:
    void Deliver();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    bool stop_ = false;
    int pending_ = 0;
    // Made before the thread starts, gone after it ends.
    LineFrames frames_;
    std::thread thread_;
};
