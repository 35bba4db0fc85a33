/*
 * Turns alarm journal entries into CSV rows, with the quoting and time format of CsvExport. The
 * header and the rows list the same seven columns and must keep the same order.
 */
#include "history/AlarmCsv.h"

QString AlarmCsvHeader()
{
    return CsvRecord({QStringLiteral("time"), QStringLiteral("node"), QStringLiteral("alarm"),
                      QStringLiteral("transition"), QStringLiteral("value"), QStringLiteral("priority"),
                      QStringLiteral("user")});
}

QString CsvRecord(const HistoryAlarm& alarm, const QString& value)
{
    return CsvRecord({IsoLocalTime(alarm.time), alarm.name,
                      alarm.communication ? QStringLiteral("communication") : QStringLiteral("value"),
                      alarm.transition, value, alarm.priority, alarm.user});
}
