#include "polling/LogColours.h"
#include "window/LogView.h"
#include "window/MainWindow.h"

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

// Every line of the log comes through here.
void TForm1::LogPlain(const QString& line)
{
    RichEdit1->AddLine(line, LogColour::Black);
    RecordLogLine(line, LogColour::Black);
}

void TForm1::LogEntry(const QString& stamp, const QString& message, const QColor& colour)
{
    RichEdit1->AddLine(stamp, LogColour::Black);
    RichEdit1->AddLine(message, colour);
    RecordLogLine(stamp, LogColour::Black);
    RecordLogLine(message, colour);
}

void TForm1::LogReason(const QString& reason)
{
    LogEntry(Stamp(StampForm::Failed), reason, LogColour::Maroon);
}

QString TForm1::Stamp(StampForm form) const
{
    // Two readings of the clock, the date first: a stamp taken across midnight can pair
    // the old date with the new time, as on the station this one replaces.
    const QDate date = seams.date ? seams.date() : QDate::currentDate();
    const QTime time = seams.time ? seams.time() : QTime::currentTime();
    const QLocale locale = QLocale::system();
    return FormatStamp(form, locale.toString(date, QLocale::ShortFormat),
                       time.toString(QStringLiteral("hh:mm:ss").replace(QLatin1Char(':'), TimeSeparator(locale))));
}
