#include "polling/Readings.h"

QString NodeOutcome::FailureReason() const
{
    if (!reading.readFailed)
        return QString();
    if (!reading.reason.isEmpty())
        return reading.reason;
    // An outcome made without a visit: its first request is the node's own.
    if (requests.empty())
        return QStringLiteral("function code %1 is not read").arg(record.command);
    return FailureText(requests.front());
}
