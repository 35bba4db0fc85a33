#pragma once
// A timer for the run's pauses and total run time, whose interval is a 32-bit unsigned
// count of milliseconds (up to about 1,193 hours). QTimer itself takes at most 2^31-1 ms,
// so a longer interval is counted in parts against one deadline and `timeout` comes
// once, when the whole interval is over.
#include <QDeadlineTimer>
#include <QTimer>
#include <climits>

class RunTimer : public QTimer {
    Q_OBJECT
public:
    // longestPart: the longest single wait, INT_MAX but in tests of the counting.
    explicit RunTimer(QObject* parent = nullptr, int longestPart = INT_MAX);

    // Sets the interval and starts the count afresh from now.
    void Arm(quint32 ms);
    // The interval last armed, whole.
    quint32 Interval() const { return counting_ ? whole_ : quint32(interval()); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int longestPart_;
    // True while an interval longer than one wait is being counted.
    bool counting_ = false;
    quint32 whole_ = 0;
    QDeadlineTimer due_;
};
