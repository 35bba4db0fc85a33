/*
 * Turns the station's alarms into a repeating bell. Start connects the station's signals to
 * Update, which rings and starts the timer when an alarm wants sound and stops it when none does.
 * Each tick asks Wanted again before it rings.
 */
#include "window/AlarmSound.h"

#include "alarms/AlarmList.h"
#include "station/Station.h"

#include <QApplication>

AlarmSound::AlarmSound(Station& station, QObject* parent) : QObject(parent), station_(station)
{
    repeat.setObjectName(QStringLiteral("alarmSoundRepeat"));
    repeat.setInterval(2000);
    connect(&repeat, &QTimer::timeout, this, [this] {
        if (Wanted())
            Ring();
        else
            repeat.stop();
    });
}

void AlarmSound::Start()
{
    if (on_)
        return;
    on_ = true;
    connect(&station_, &Station::AlarmTransitions, this, &AlarmSound::Update);
    connect(&station_, &Station::NodesLoaded, this, &AlarmSound::Update);
    Update();
}

bool AlarmSound::Wanted() const
{
    const QStringList& sections = station_.Sections();
    for (int node = 1; node <= station_.NodeCount(); ++node) {
        if (const Station::NodeAlarms* alarms = station_.Alarms(sections[node])) {
            const AlarmPriority priority = alarms->keys.rules.priority;
            if (Sounds(alarms->value, priority) || Sounds(alarms->communication, priority))
                return true;
        }
    }
    return false;
}

void AlarmSound::Ring()
{
    if (bell)
        bell();
    else
        QApplication::beep();
}

void AlarmSound::Update()
{
    if (!Wanted()) {
        repeat.stop();
    } else if (!repeat.isActive()) {
        // Only an idle timer rings here: a second alarm during the repeat adds no bell and does
        // not put off the next tick, as a restart of the 2000 ms would.
        Ring();
        repeat.start();
    }
}
