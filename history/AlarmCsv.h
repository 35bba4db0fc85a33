#pragma once
// The alarm journal as CSV, in the form of the reads' export (history/CsvExport.h):
// time, node, alarm (value or communication), transition, value, priority, user.
#include "history/CsvExport.h"

QString AlarmCsvHeader();
// `value`: the value in the node's engineering form (empty when the row has none).
QString CsvRecord(const HistoryAlarm& alarm, const QString& value);
