#include "station/Clock.h"

#include <QLocale>

namespace {

// The system's time separator: what follows the hours in its time format.
QString TimeSeparator(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    while (i >= 0 && i < format.size() && format.at(i).toLower() == QLatin1Char('h'))
        ++i;
    if (i <= 0 || i >= format.size() || format.at(i).isLetter())
        return QStringLiteral(":");
    return QString(format.at(i));
}

} // namespace

QDateTime Clock::Now() const
{
    if (!date && !time)
        return QDateTime::currentDateTime();
    return QDateTime(date ? date() : QDate::currentDate(), time ? time() : QTime::currentTime());
}

QString Clock::Stamp(StampForm form) const
{
    // Two readings of the clock, the date first: a stamp taken across midnight can pair
    // the old date with the new time, as on the station this one replaces.
    const QDate day = date ? date() : QDate::currentDate();
    const QTime moment = time ? time() : QTime::currentTime();
    const QLocale locale = QLocale::system();
    return FormatStamp(form, locale.toString(day, QLocale::ShortFormat),
                       moment.toString(QStringLiteral("hh:mm:ss").replace(QLatin1Char(':'), TimeSeparator(locale))));
}
