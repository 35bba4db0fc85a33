#pragma once
// The local clock the station reads: for its time stamps, the history's times and the
// retention. Tests set the date and the time; the program leaves them empty and reads
// the system's clock.
#include "polling/Stamp.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

struct Clock {
    std::function<QDate()> date;
    std::function<QTime()> time;

    QDateTime Now() const;
    // A time stamp in one of its three forms, the date read before the time.
    QString Stamp(StampForm form) const;
};
