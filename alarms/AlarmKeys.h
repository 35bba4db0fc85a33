#pragma once
// A node's alarm keys, which the operator writes by hand (the editor writes them only
// when set): alarm_on_delay and alarm_off_delay in seconds, alarm_deadband (analog
// rules), alarm_priority (low, medium, high, critical) and comm_alarm_after (failed
// visits in a row before the communication alarm; 0: never). A key out of range or not
// a number takes its default, and says so.
#include "alarms/AlarmState.h"

#include <QStringList>

class IniFile;

constexpr int DefaultCommAlarmAfter = 3;
// The longest delay: a day.
constexpr int MaxAlarmDelaySeconds = 86400;

struct NodeAlarmKeys {
    AlarmRules rules;
    int commAlarmAfter = DefaultCommAlarmAfter;
};

// The keys of `section`; each key that was wrong adds "section: key 'text' ..." to
// `problems`.
NodeAlarmKeys ReadAlarmKeys(const IniFile& config, const QString& section, QStringList& problems);
