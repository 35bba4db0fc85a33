/*
 * Turns an alarm's state and its node's record into row tests, a sound test and display words,
 * changing neither. Sounds builds on AwaitsOperator, so a shelf silences an alarm and takes it out
 * of the count by the same test, while Listed keeps it in view. Stored times are epoch
 * milliseconds and are shown in local time.
 */
#include "alarms/AlarmList.h"

#include "values/EngineeringValue.h"

namespace {

// The record's alarm modes (as the node editor writes them).
constexpr quint16 CustomAlarm = 0;
constexpr quint16 RemoteAlarm = 1;
constexpr quint16 Analog = 0;

} // namespace

bool Listed(const AlarmState& alarm)
{
    return alarm.active || alarm.unacknowledged || alarm.shelved;
}

bool AwaitsOperator(const AlarmState& alarm)
{
    return alarm.unacknowledged && !alarm.shelved;
}

bool Sounds(const AlarmState& alarm, AlarmPriority priority)
{
    return priority == AlarmPriority::Critical && AwaitsOperator(alarm);
}

QString StateText(const AlarmState& alarm)
{
    QString text = PhaseName(alarm.Phase());
    if (alarm.shelved)
        text += QStringLiteral(" until ")
            + QDateTime::fromMSecsSinceEpoch(alarm.shelvedUntil).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (alarm.beforeRestart)
        text += QStringLiteral(" (before restart)");
    return text;
}

// The alarm mode is tested before the data mode, so limits and switch settings are worded only for
// mode 0. Modes other than 0 and 1 give "none", and a data mode other than 0 is worded as a
// switch.
QString RuleText(const NodeRecord& record)
{
    if (record.alarm_mode == RemoteAlarm)
        return QStringLiteral("read remotely");
    if (record.alarm_mode != CustomAlarm)
        return QStringLiteral("none");
    if (record.data_mode == Analog)
        return QStringLiteral("outside %1 to %2")
            .arg(FormatValue(record.value, record.lower_limit), FormatValue(record.value, record.upper_limit));
    return record.switch_signal_alarm_mode == 0 ? QStringLiteral("NO alarm") : QStringLiteral("NC alarm");
}

QString CommunicationRuleText(const QDateTime& failingSince, const QString& failure)
{
    QString text = QStringLiteral("no answer since ") + failingSince.time().toString(QStringLiteral("HH:mm:ss"));
    if (!failure.isEmpty())
        text += QStringLiteral(" (%1)").arg(failure);
    return text;
}

QString ValueText(const NodeRecord& record, const std::optional<double>& value)
{
    return value ? FormatValue(record.value, *value) : QString();
}

QString MomentText(qint64 time)
{
    return time == 0 ? QString()
                     : QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ShelfEnd(ShelfChoice choice, const QDateTime& now, const QTime& until)
{
    switch (choice) {
    case ShelfChoice::Minutes15: return now.addSecs(15 * 60);
    case ShelfChoice::Hour1: return now.addSecs(60 * 60);
    case ShelfChoice::Hours8: return now.addSecs(8 * 60 * 60);
    case ShelfChoice::UntilTime: {
        QDateTime end = now;
        end.setTime(until);
        // The comparison is strict: at exactly 15:30:00.000 a choice of 15:30 means tomorrow. The
        // end thus lies after `now`, which matters because StepAlarm ignores a shelf whose end is
        // not later than its event.
        return end > now ? end : end.addDays(1);
    }
    }
    return now;
}
