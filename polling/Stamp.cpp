/*
 * Joins a ready-made date and time into one of three stamp layouts; a value outside the
 * enumeration gives an empty string.
 */
#include "polling/Stamp.h"

QString FormatStamp(StampForm form, const QString& date, const QString& time)
{
    switch (form) {
    case StampForm::Read: return date + QLatin1String("  ") + time;
    case StampForm::Failed: return QLatin1String("  [") + date + QLatin1String("  ") + time + QLatin1Char(']');
    case StampForm::Frame: return QLatin1Char('[') + date + QLatin1Char(' ') + time + QLatin1Char(']');
    }
    return QString();
}
