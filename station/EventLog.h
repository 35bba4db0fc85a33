#pragma once
// The event log: every line the station logs comes through here, in order, and goes to
// each view of it (the window's log view, the service's journal) and to the history.
// A line is plain black, or an entry: a black time stamp, then the message in its
// colour. The lines of a node read are logged by the read's consumer, which records
// the read with its two lines in the history in one call; every other line is recorded
// as it comes.
#include "station/Clock.h"

#include <QColor>
#include <QString>
#include <functional>
#include <vector>

class EventLog {
public:
    using Sink = std::function<void(const QString& text, const QColor& colour)>;

    explicit EventLog(const Clock& clock) : clock_(clock) {}

    // A view of the log: it is given every line, reads' lines included.
    void AddView(Sink view) { views_.push_back(std::move(view)); }
    // Where the lines that belong to no read are recorded.
    void SetRecorder(Sink recorder) { recorder_ = std::move(recorder); }

    // One black line.
    void Plain(const QString& line);
    // A black stamp line, then the message line in its colour.
    void Entry(const QString& stamp, const QString& message, const QColor& colour);
    // Why something failed, as one maroon entry, after the box that told of it.
    void Reason(const QString& reason);
    // The two lines of a node read, shown but not recorded: the read's own record
    // carries them.
    void ShowRead(const QString& stamp, const QString& message, const QColor& colour);

    const Clock& clock() const { return clock_; }

private:
    void Show(const QString& text, const QColor& colour);
    void Record(const QString& text, const QColor& colour);

    const Clock& clock_;
    std::vector<Sink> views_;
    Sink recorder_;
};
