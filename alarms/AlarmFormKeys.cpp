/*
 * Reads the two switches through one strict reader, which takes nothing but 0 and 1 and reports
 * other text without stopping, so a bad first key does not keep the second from being read.
 */
#include "alarms/AlarmFormKeys.h"

#include "config/IniFile.h"

namespace {

bool Switch(const IniFile& config, const QString& key, QStringList& problems)
{
    const QString form = QStringLiteral("form");
    const QString text = config.ReadString(form, key, QString()).trimmed();
    if (text == QLatin1String("1"))
        return true;
    // Blank text counts as unset and stays silent, while "yes" or "01" is reported and read as
    // off.
    if (!text.isEmpty() && text != QLatin1String("0"))
        problems.append(QStringLiteral("%1: %2 '%3' is not 0 or 1; 0 is used").arg(form, key, text));
    return false;
}

} // namespace

AlarmFormKeys ReadAlarmFormKeys(const IniFile& config, QStringList& problems)
{
    AlarmFormKeys keys;
    keys.notices = Switch(config, QStringLiteral("alarm_notices"), problems);
    keys.sound = Switch(config, QStringLiteral("alarm_sound"), problems);
    return keys;
}
