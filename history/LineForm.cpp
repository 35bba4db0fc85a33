#include "history/LineForm.h"

namespace {

constexpr qint64 SecondsPerDay = 24 * 60 * 60;

// Rounds down where C++ division rounds towards zero, so that moments before 1970 work too: -1 ms
// gives second -1, not 0, and Mod then makes that 86399, the last second of a day.
qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

qint64 Mod(qint64 a, qint64 b)
{
    return a - FloorDiv(a, b) * b;
}

// An index outside the text answers false, so callers may ask about the neighbours of a match at
// either end of the line. Digits of other scripts are refused, as TwoDigits counts from '0'.
bool IsDigit(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128;
}

int TwoDigits(const QString& text, qsizetype i)
{
    return (text.at(i).unicode() - '0') * 10 + (text.at(i + 1).unicode() - '0');
}

} // namespace

QString LineForm::Key() const
{
    // The head's length keeps "ab" + "c" apart from "a" + "bc".
    return QStringLiteral("%1|%2|%3|%4|%5|")
               .arg(int(kind))
               .arg(colour)
               .arg(head.size())
               .arg(separator.unicode())
               .arg(shift)
        + head + tail;
}

QString LineText(const LineForm& form, std::optional<quint16> value, qint64 time)
{
    if (form.kind == LineForm::Value && value)
        return form.head + QString::number(*value) + form.tail;
    if (form.kind == LineForm::TimeOfDay) {
        const qint64 second = Mod(Mod(FloorDiv(time, 1000), SecondsPerDay) + form.shift, SecondsPerDay);
        const QString sep(form.separator);
        return form.head
            + QStringLiteral("%1%2%3%4%5")
                  .arg(second / 3600, 2, 10, QLatin1Char('0'))
                  .arg(sep)
                  .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(sep)
                  .arg(second % 60, 2, 10, QLatin1Char('0'))
            + form.tail;
    }
    return form.head + form.tail;
}

QByteArray FormTextSql(const char* form, const char* value, const char* time)
{
    // SQLite's % keeps the sign of the dividend: the ms of the day are taken twice over
    // so that a moment before 1970 gives its time of day as LineText does.
    const QByteArray f(form);
    const QByteArray second = "((((" + QByteArray(time) + ") % 86400000 + 86400000) % 86400000 / 1000 + " + f
        + ".shift) % 86400)";
    return f + ".head || CASE " + f + ".kind WHEN 1 THEN coalesce(" + value + ", '') WHEN 2 THEN printf('%02d', "
        + second + " / 3600) || " + f + ".separator || printf('%02d', " + second + " / 60 % 60) || " + f
        + ".separator || printf('%02d', " + second + " % 60) ELSE '' END || " + f + ".tail";
}

std::optional<LineForm> FormOfStamp(const HistoryLine& stamp)
{
    const QString& text = stamp.text;
    // The last "hh:mm:ss" of the line: the stamp's date, which comes first, can look
    // like one too.
    for (qsizetype i = text.size() - 8; i >= 0; --i) {
        const QChar sep = text.at(i + 2);
        if (!IsDigit(text, i) || !IsDigit(text, i + 1) || sep.isDigit() || text.at(i + 5) != sep
            || !IsDigit(text, i + 3) || !IsDigit(text, i + 4) || !IsDigit(text, i + 6) || !IsDigit(text, i + 7)
            || IsDigit(text, i - 1) || IsDigit(text, i + 8))
            continue;
        const int h = TwoDigits(text, i), m = TwoDigits(text, i + 3), s = TwoDigits(text, i + 6);
        if (h > 23 || m > 59 || s > 59)
            continue;
        // Half a surrogate pair is no character the database can keep on its own.
        if (sep.isSurrogate())
            return std::nullopt;
        LineForm form;
        form.kind = LineForm::TimeOfDay;
        form.head = text.left(i);
        form.tail = text.mid(i + 8);
        form.colour = stamp.colour;
        form.separator = sep;
        const qint64 utc = Mod(FloorDiv(stamp.time, 1000), SecondsPerDay);
        form.shift = int(Mod(h * 3600 + m * 60 + s - utc, SecondsPerDay));
        if (LineText(form, std::nullopt, stamp.time) == text)
            return form;
        return std::nullopt;
    }
    return std::nullopt;
}

LineForm FormOfMessage(const HistoryLine& message, const HistoryRead& read)
{
    const QString& text = message.text;
    LineForm form;
    form.head = text;
    form.colour = message.colour;
    // Only a plain register's value is left out: the database gives back its digits
    // exactly as the line had them; an engineering value's decimals and unit stay in the text.
    const std::optional<quint16> value = RegisterValue(read);
    if (!value)
        return form;
    const QString digits = QString::number(*value);
    qsizetype from = text.startsWith(read.nodeName) ? read.nodeName.size() : 0;
    for (qsizetype i = text.indexOf(digits, from); i >= 0; i = text.indexOf(digits, i + 1)) {
        if (IsDigit(text, i - 1) || IsDigit(text, i + digits.size()))
            continue;
        LineForm cut = form;
        cut.kind = LineForm::Value;
        cut.head = text.left(i);
        cut.tail = text.mid(i + digits.size());
        if (LineText(cut, value, message.time) == text)
            return cut;
        break;
    }
    return form;
}
