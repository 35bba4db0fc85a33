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
void MainWindow::LogPlain(const QString& line)
{
    log->AddLine(line, LogColour::Black);
    RecordLogLine(line, LogColour::Black);
}

void MainWindow::LogEntry(const QString& stamp, const QString& message, const QColor& colour)
{
    log->AddLine(stamp, LogColour::Black);
    log->AddLine(message, colour);
    RecordLogLine(stamp, LogColour::Black);
    RecordLogLine(message, colour);
}

void MainWindow::LogReason(const QString& reason)
{
    LogEntry(Stamp(StampForm::Failed), reason, LogColour::Maroon);
}

QString MainWindow::Stamp(StampForm form) const
{
    // Two readings of the clock, the date first: a stamp taken across midnight can pair
    // the old date with the new time, as on the station this one replaces.
    const QDate date = seams.date ? seams.date() : QDate::currentDate();
    const QTime time = seams.time ? seams.time() : QTime::currentTime();
    const QLocale locale = QLocale::system();
    return FormatStamp(form, locale.toString(date, QLocale::ShortFormat),
                       time.toString(QStringLiteral("hh:mm:ss").replace(QLatin1Char(':'), TimeSeparator(locale))));
}
