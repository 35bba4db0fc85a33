/*
 * Builds a node's alarm settings from one section, starting from the struct's defaults and
 * overwriting a field only when its text parses and is in range. A rejected key costs only itself:
 * the keys after it are still read, and the problem is appended to the caller's list. Blank text
 * counts as unset and reports nothing.
 */
#include "alarms/AlarmKeys.h"

#include "config/IniFile.h"

#include <cmath>

namespace {

// The key's text; empty when the section does not set it.
QString Text(const IniFile& config, const QString& section, const char* key)
{
    return config.ReadString(section, QString::fromLatin1(key), QString()).trimmed();
}

void Wrong(QStringList& problems, const QString& section, const char* key, const QString& text, const QString& why)
{
    problems.append(QStringLiteral("%1: %2 '%3' %4; the default is used").arg(section, QLatin1String(key), text, why));
}

// Whole seconds 0 to MaxAlarmDelaySeconds, as milliseconds.
qint64 Seconds(const IniFile& config, const QString& section, const char* key, QStringList& problems)
{
    const QString text = Text(config, section, key);
    if (text.isEmpty())
        return 0;
    int seconds = 0;
    // Both ends are allowed: 0 and 86400 pass, while -1 and 86401 are reported.
    if (!ParseProfileInteger(text, seconds) || seconds < 0 || seconds > MaxAlarmDelaySeconds) {
        Wrong(problems, section, key, text, QStringLiteral("is not 0 to %1 seconds").arg(MaxAlarmDelaySeconds));
        return 0;
    }
    // Event times and delays are compared in milliseconds, so 5 becomes 5000 and the longest delay
    // 86,400,000.
    return qint64(seconds) * 1000;
}

} // namespace

NodeAlarmKeys ReadAlarmKeys(const IniFile& config, const QString& section, QStringList& problems)
{
    NodeAlarmKeys keys;
    keys.rules.onDelayMs = Seconds(config, section, "alarm_on_delay", problems);
    keys.rules.offDelayMs = Seconds(config, section, "alarm_off_delay", problems);
    if (const QString text = Text(config, section, "alarm_deadband"); !text.isEmpty()) {
        bool ok = false;
        const double deadband = text.toDouble(&ok);
        if (!ok || !std::isfinite(deadband) || deadband < 0)
            Wrong(problems, section, "alarm_deadband", text, QStringLiteral("is not a number of 0 or more"));
        else
            keys.rules.deadband = deadband;
    }
    if (const QString text = Text(config, section, "alarm_priority"); !text.isEmpty()) {
        if (const std::optional<AlarmPriority> priority = ParsePriority(text))
            keys.rules.priority = *priority;
        else
            Wrong(problems, section, "alarm_priority", text, QStringLiteral("is not low, medium, high or critical"));
    }
    if (const QString text = Text(config, section, "comm_alarm_after"); !text.isEmpty()) {
        int after = 0;
        // 0 is a valid setting and turns the communication alarm off; an unset or rejected key
        // leaves it at 3 failed visits.
        if (!ParseProfileInteger(text, after) || after < 0)
            Wrong(problems, section, "comm_alarm_after", text, QStringLiteral("is not a count of 0 or more"));
        else
            keys.commAlarmAfter = after;
    }
    return keys;
}
