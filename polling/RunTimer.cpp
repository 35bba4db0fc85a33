#include "polling/RunTimer.h"

#include <QTimerEvent>
#include <algorithm>

RunTimer::RunTimer(QObject* parent, int longestPart) : QTimer(parent), longestPart_(longestPart)
{
    // Pauses are whole seconds and the run time whole hours; a coarse timer could be
    // off by 5 % of them.
    setTimerType(Qt::PreciseTimer);
}

void RunTimer::Arm(quint32 ms)
{
    whole_ = ms;
    counting_ = ms > quint32(longestPart_);
    due_ = QDeadlineTimer(qint64(ms), Qt::PreciseTimer);
    start(int(std::min<qint64>(ms, longestPart_)));
}

void RunTimer::timerEvent(QTimerEvent* event)
{
    if (!counting_ || event->timerId() != timerId()) {
        QTimer::timerEvent(event);
        return;
    }
    const qint64 left = due_.remainingTime();
    if (left > 0) {
        start(int(std::min<qint64>(left, longestPart_)));
        return;
    }
    // Over: the next interval counts from now, then the tick.
    due_ = QDeadlineTimer(qint64(whole_), Qt::PreciseTimer);
    start(int(std::min<qint64>(whole_, longestPart_)));
    QTimerEvent tick(timerId());
    QTimer::timerEvent(&tick);
}
