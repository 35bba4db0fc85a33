#include "service/JournalLine.h"

#include <QRegularExpression>

int JournalPriority(const QColor& colour)
{
    // Compared as values: the log's colours (polling/LogColours.h) are plain RGB.
    switch (colour.rgb() & 0xFFFFFF) {
    case 0x800000: return 3; // LOG_ERR
    case 0xFF0000: return 4; // LOG_WARNING
    default: return 6;       // LOG_INFO
    }
}

QByteArray JournalLine(const QString& text, const QColor& colour)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            escaped += QLatin1String("\\n");
        } else if (u == u'\r') {
            escaped += QLatin1String("\\r");
        } else if (u != u'\t' && (u < 0x20 || (u >= 0x7F && u < 0xA0))) {
            // The journal also ends a line at NUL, and a terminal acts on the rest (ESC,
            // NEL). A backslash is left as it is: the journal is read, not parsed back.
            escaped += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return '<' + QByteArray::number(JournalPriority(colour)) + '>' + escaped.toUtf8() + '\n';
}

bool JournalLog::IsStamp(const QString& text)
{
    // The date is the locale's (it may hold single spaces, "2026. 01. 02.", or other
    // digits than ASCII); the time is always two digits, a separator, two, one, two.
    static const QRegularExpression stamp(QStringLiteral(R"(^(?:)"
                                                         R"([^\s\[].*  \d\d\D\d\d\D\d\d)"   // read
                                                         R"(|  \[\S.*  \d\d\D\d\d\D\d\d\])" // failed
                                                         R"(|\[\S.* \d\d\D\d\d\D\d\d\])"    // frame
                                                         R"()$)"));
    return stamp.match(text).hasMatch();
}

void JournalLog::Line(const QString& text, const QColor& colour)
{
    // Stamps are black; a message in the form of a stamp is still a message.
    const bool stamp = (colour.rgb() & 0xFFFFFF) == 0 && IsStamp(text);
    if (holding_) {
        // Two stamps in a row: the first lost its message; the second may still get one.
        if (stamp) {
            Flush();
        } else {
            holding_ = false;
            Write(JournalLine(held_ + QLatin1Char(' ') + text, colour));
            held_.clear();
            return;
        }
    }
    if (stamp) {
        held_ = text;
        holding_ = true;
        return;
    }
    Write(JournalLine(text, colour));
}

void JournalLog::Flush()
{
    if (!holding_)
        return;
    holding_ = false;
    Write(JournalLine(held_, Qt::black));
    held_.clear();
}

void JournalLog::Write(const QByteArray& line)
{
    // One write for the whole line, so that Qt's own messages on the same stream fall
    // between lines, not inside one.
    std::fwrite(line.constData(), 1, size_t(line.size()), out_);
    std::fflush(out_);
}
