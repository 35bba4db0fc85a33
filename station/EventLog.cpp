/*
 * Sends each line to the views in the order they were added and, except for a node read's, to the
 * recorder when one is set.
 */
#include "station/EventLog.h"

#include "polling/LogColours.h"

void EventLog::Show(const QString& text, const QColor& colour)
{
    for (const Sink& view : views_)
        view(text, colour);
}

void EventLog::Record(const QString& text, const QColor& colour)
{
    if (recorder_)
        recorder_(text, colour);
}

void EventLog::Plain(const QString& line)
{
    Show(line, LogColour::Black);
    Record(line, LogColour::Black);
}

void EventLog::Entry(const QString& stamp, const QString& message, const QColor& colour)
{
    // Both lines are shown before either is recorded, the stamp directly ahead of its message,
    // which JournalLog needs to join them.
    Show(stamp, LogColour::Black);
    Show(message, colour);
    Record(stamp, LogColour::Black);
    Record(message, colour);
}

void EventLog::Reason(const QString& reason)
{
    Entry(clock_.Stamp(StampForm::Failed), reason, LogColour::Maroon);
}

void EventLog::ShowRead(const QString& stamp, const QString& message, const QColor& colour)
{
    Show(stamp, LogColour::Black);
    Show(message, colour);
}
