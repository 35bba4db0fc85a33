#pragma once
// The alarm keys of [form], which the operator writes by hand and the station reads at
// start-up and never writes: alarm_notices=1 (desktop notices of new high and critical
// alarms) and alarm_sound=1 (the bell while a critical alarm waits for acknowledgement).
// Unset, or 0, they are off; any other text is off too, and says so.
#include <QStringList>

class IniFile;

struct AlarmFormKeys {
    bool notices = false;
    bool sound = false;
};

// Each key that was wrong adds "form: key 'text' is not 0 or 1; 0 is used" to `problems`.
AlarmFormKeys ReadAlarmFormKeys(const IniFile& config, QStringList& problems);
