#pragma once
// How the two log lines of a node read (its stamp and its message) are kept in the read's
// row instead of as text: each as a form, the line with what the row holds already left
// out, shared by every line of that form. A stamp's form is the stamp without its time of
// day, which comes back from the line's moment; a message's form is the message without
// the read's value, which comes back from the read's own value (never one read from the
// text). A form gives its line back letter for letter, also in another time zone; a line
// no form gives back exactly is kept as text.
//
// A form is the text before and after the part left out, so that plain SQL puts a line
// together again with string functions alone (FormTextSql, the view log_lines).
#include "history/HistoryRecord.h"

#include <QByteArray>
#include <optional>

struct LineForm {
    enum Kind : quint8 {
        Literal = 0,   // the text as it stands, all of it in `head`
        Value = 1,     // the read's value in decimal goes between `head` and `tail`
        TimeOfDay = 2, // hh, mm and ss with `separator` between go between them
    };
    Kind kind = Literal;
    QString head, tail;
    QRgb colour = 0;
    QChar separator;
    // TimeOfDay: the seconds from the line's time of day in UTC to its stamp's, 0 to
    // 86399; the same for every stamp of a day in one time zone.
    int shift = 0;

    // Tells forms apart, for sharing them.
    QString Key() const;
    friend bool operator==(const LineForm&, const LineForm&) = default;
};

// The text a form gives for a read's value and the line's moment (ms since the epoch).
QString LineText(const LineForm& form, std::optional<quint16> value, qint64 time);
// The same in SQL, for the row of the forms table `form` (an alias), the read's value
// and the line's moment (SQL expressions), as the view log_lines gives it to any program.
QByteArray FormTextSql(const char* form, const char* value, const char* time);
// The form of a stamp line; none when it has no time of day that its moment gives back.
std::optional<LineForm> FormOfStamp(const HistoryLine& stamp);
// The form of the message line of `read`: with the read's value left out where its
// digits stand after the node's name, or else as it stands.
LineForm FormOfMessage(const HistoryLine& message, const HistoryRead& read);
