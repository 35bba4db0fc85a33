#pragma once
// How long the window's event loop keeps an event waiting: a 10 ms timer measures its
// own lateness (the time past its due moment when it runs), on a monotonic clock. Any
// work that holds the window's thread shows as lateness of that size.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

class LatencyProbe : public QObject {
public:
    static constexpr int kPeriodMs = 10;

    explicit LatencyProbe(QObject* parent = nullptr) : QObject(parent)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kPeriodMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            samples_.push_back(double(std::max<qint64>(0, now - last_ - kPeriodMs * 1000000LL)) / 1e6);
            last_ = now;
        });
    }
    void Start()
    {
        samples_.clear();
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // Lateness in ms: the worst sample and a percentile (0 to 100).
    double Worst() const { return samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end()); }
    double Percentile(double p) const
    {
        if (samples_.empty())
            return 0;
        std::vector<double> sorted = samples_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())))];
    }
    size_t Samples() const { return samples_.size(); }
    void Print(const char* label) const
    {
        std::printf("%-48s samples %6zu  p50 %7.2f ms  p99 %7.2f ms  worst %8.2f ms\n", label, Samples(),
                    Percentile(50), Percentile(99), Worst());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> samples_;
};
