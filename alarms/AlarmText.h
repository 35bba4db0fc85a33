#pragma once
// A node's alarm transition in words, for the service's log ("Alarm raised: Boiler (high)
// at 600", "Communication lost: Flow meter (high): no answer since 14:02:10"), with the
// colour its line takes: red for a raised alarm, maroon for lost communication, black
// for the rest.
#include "alarms/AlarmState.h"

#include <QColor>
#include <QDateTime>

struct AlarmLine {
    QString text;
    QColor colour;
};

// `failingSince` and `failure`: when the failed visits began and why, for the
// communication alarm.
AlarmLine TransitionLine(const QString& node, bool communication, AlarmPriority priority,
                         const AlarmTransition& transition, const QDateTime& failingSince, const QString& failure);
