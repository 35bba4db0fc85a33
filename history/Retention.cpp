/*
 * Reads the retention setting as days and turns days into a cutoff moment.
 */
#include "history/Retention.h"

#include "config/IniFile.h"

int HistoryDays(const QString& text)
{
    int days = 0;
    if (!ParseProfileInteger(text, days) || days < 0)
        return DefaultHistoryDays;
    return days;
}

int HistoryDays(const IniFile& config)
{
    return HistoryDays(config.ReadString(QStringLiteral("form"), QStringLiteral("history_days"), QString()));
}

std::optional<qint64> RetentionCutoff(int days, qint64 now)
{
    if (days <= 0)
        return std::nullopt;
    // Widened before multiplying, since 25 days are already 2,160,000,000 ms, more than a 32-bit
    // int holds.
    return now - qint64(days) * 24 * 60 * 60 * 1000;
}
