/*
 * Turns a node's judged verdict into the text the history keeps, falling back to the tidied alarm
 * description when the alarm data was unavailable.
 */
#include "history/Verdict.h"

#include "history/HistoryRecord.h"

QString ReadVerdict(const NodeReading& reading)
{
    switch (reading.verdict) {
    case NodeVerdict::Failed: return Verdict::Failed;
    case NodeVerdict::Normal: return Verdict::Normal;
    case NodeVerdict::Alarm: return Verdict::Alarm;
    case NodeVerdict::AlarmDataUnavailable: break;
    }
    const QString description = reading.description.simplified();
    // The outer trim leaves plain "Data error" when the description is empty.
    if (reading.outcome.trimmed().endsWith(QLatin1String(":Data error")))
        return (QStringLiteral("Data error ") + description).trimmed();
    return description;
}
