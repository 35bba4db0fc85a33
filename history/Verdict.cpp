#include "history/Verdict.h"

#include "history/HistoryRecord.h"
#include "polling/LogColours.h"

QString ReadVerdict(const NodeReading& reading)
{
    if (reading.readFailed)
        return Verdict::Failed;
    if (reading.colour == LogColour::Green)
        return Verdict::Normal;
    if (reading.colour == LogColour::Red)
        return Verdict::Alarm;
    const QString description = reading.description.simplified();
    if (reading.outcome.trimmed().endsWith(QLatin1String(":Data error")))
        return (QStringLiteral("Data error ") + description).trimmed();
    return description;
}
