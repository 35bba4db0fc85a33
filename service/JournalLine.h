#pragma once
// The event log on standard error, as the journal takes it from a service: one line per
// entry with its priority in front ("<3>", "<4>", "<6>"), so that `journalctl -p warning`
// finds the alarms and the failures. The log's colours are its priorities: maroon (a
// failed read, alarm data that could not be judged) is an error, red (a node in alarm) a
// warning, everything else information.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdio>

// The syslog priority of a line of the log in `colour`: 3, 4 or 6.
int JournalPriority(const QColor& colour);

// One line of the log for standard error: the priority prefix, the text in UTF-8 with its
// control characters escaped (a newline inside a node's name must not start a line of
// its own, nor pass for a priority prefix), and the newline.
QByteArray JournalLine(const QString& text, const QColor& colour);

// Writes the log, fed every line in order, to a stream: an entry (a black stamp line,
// then its message in its colour) as one line "stamp message" with the message's
// priority; a plain black line alone. A stamp is held until the next line comes.
class JournalLog {
public:
    explicit JournalLog(FILE* out = stderr) : out_(out) {}
    // A stamp still held is written alone.
    ~JournalLog() { Flush(); }
    JournalLog(const JournalLog&) = delete;
    JournalLog& operator=(const JournalLog&) = delete;

    // One line of the log as its views get it.
    void Line(const QString& text, const QColor& colour);
    // Writes a held stamp alone; nothing when none is held.
    void Flush();

    // Whether a black line has the form of one of the log's stamps (polling/Stamp.h):
    // "date  time", "  [date  time]" or "[date time]", with the date in the system's
    // short format and the time hh:mm:ss with its separator.
    static bool IsStamp(const QString& text);

private:
    void Write(const QByteArray& line);

    FILE* out_;
    QString held_;
    bool holding_ = false;
};
