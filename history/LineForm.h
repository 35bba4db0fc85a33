#pragma once
// How the two log lines of a node read (its stamp and its message) are kept in the read's
// row instead of as text: each as a form, the line with what the row holds already cut
// out, shared by every line of that form. A stamp's form is the stamp without its time of
// day, which comes back from the line's moment; a message's form is the message without
// the value, which comes back from the read. A form gives its line back letter for
// letter, also in another time zone; a line no form gives back exactly is kept as text.
#include "history/HistoryRecord.h"

#include <optional>

struct LineForm {
    enum Kind : quint8 {
        Literal = 0,   // the text as it stands
        Value = 1,     // the read's value goes in at `at`
        TimeOfDay = 2, // hh, mm and ss with `separator` between go in at `at`
    };
    Kind kind = Literal;
    QString text;
    QRgb colour = 0;
    int at = 0;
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
// The form of a stamp line; none when it has no time of day that its moment gives back.
std::optional<LineForm> FormOfStamp(const HistoryLine& stamp);
// The form of the message line of `read`: with the value cut out where it stands after
// the node's name, or else as it stands.
LineForm FormOfMessage(const HistoryLine& message, const HistoryRead& read);
