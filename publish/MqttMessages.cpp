/*
 * Builds the topics and JSON payloads for node readings, alarms and status, and decides whether an
 * alarm state has changed. The JSON is put together as text in a fixed order of keys: strings go
 * through AppendJson, times through IsoTime and computed values through JsonNumber, and the result
 * is turned into UTF-8 at the end. Section names pass through TopicLevel before they enter a
 * topic. Nothing is sent from here; the functions only return values.
 */
#include "publish/MqttMessages.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

// Appends the text with its quotes. Characters that need no escape are copied as they are,
// including those beyond ASCII, which become UTF-8 when the whole message is converted.
void AppendJson(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                static const char hex[] = "0123456789abcdef";
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[c.unicode() >> 4]);
                out += QLatin1Char(hex[c.unicode() & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

} // namespace

QString JsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    AppendJson(out, text);
    return out;
}

// Makes a name fit into one topic level: a slash would start a new level, and plus and hash are
// MQTT wildcards. The percent sign is escaped too, so that different names stay apart: "a/b" gives
// "a%2Fb", while "a%2Fb" gives "a%252Fb".
QString TopicLevel(const QString& section)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(section.size());
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        const char16_t u = c.unicode();
        // A valid pair is recognised first and copied whole, with the index moved past its second
        // half. A surrogate that reaches the later branch therefore stands alone.
        const bool pair = c.isHighSurrogate() && i + 1 < section.size() && section.at(i + 1).isLowSurrogate();
        if (pair) {
            out += c;
            out += section.at(++i);
        } else if (u == '%' || u == '+' || u == '#' || u == '/' || u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            // Also the control characters, which a topic may not hold.
            out += QLatin1Char('%');
            // Codes in this branch are at most 0x9F, so two digits are enough: a slash, 0x2F,
            // gives "2F".
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xF]);
        } else if (c.isSurrogate()) {
            out += QLatin1String("%EF%BF%BD"); // no character: U+FFFD, as UTF-8 bytes
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Two digits, or three, of a number, after `out`.
void Digits(QString& out, int value, int width)
{
    // Writes leading zeros and expects a value that is not negative: 7 gives "007" in width 3 and
    // "07" in width 2.
    if (width == 3)
        out += QLatin1Char(char('0' + value / 100 % 10));
    out += QLatin1Char(char('0' + value / 10 % 10));
    out += QLatin1Char(char('0' + value % 10));
}

// The local zone's offset from UTC at `ms`. Asking the zone costs microseconds a call,
// so the answer is kept for the quarter hour it falls in: zones change their offset on
// a quarter hour.
int OffsetAt(qint64 ms)
{
    constexpr qint64 Quarter = 15 * 60 * 1000;
    // One cache per thread, so no lock is needed. The starting value matches no real quarter hour,
    // so the first call asks the zone.
    thread_local qint64 bucket = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    // Rounds down for times before 1970 as well: -1 ms falls in bucket -1, where plain division
    // would give 0 and mix it with the first quarter hour after the epoch.
    const qint64 at = ms >= 0 ? ms / Quarter : (ms - Quarter + 1) / Quarter;
    if (at != bucket) {
        offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        bucket = at;
    }
    return offset;
}

} // namespace

QString IsoTime(const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    const int offset = OffsetAt(ms);
    // Shifts the instant by the offset and reads it as UTC, so that date and clock come out in
    // local time without asking the zone again. Noon UTC with an offset of 7200 s is written as
    // 14:00:00.000+02:00.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms + qint64(offset) * 1000, Qt::UTC);
    const QDate date = local.date();
    const QTime clock = local.time();
    QString out;
    out.reserve(29);
    out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
    out += QLatin1Char('-');
    Digits(out, date.month(), 2);
    out += QLatin1Char('-');
    Digits(out, date.day(), 2);
    out += QLatin1Char('T');
    Digits(out, clock.hour(), 2);
    out += QLatin1Char(':');
    Digits(out, clock.minute(), 2);
    out += QLatin1Char(':');
    Digits(out, clock.second(), 2);
    out += QLatin1Char('.');
    Digits(out, clock.msec(), 3);
    out += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is already written, so the rest works on the absolute value: -12600 s is 210
    // minutes and gives "-03:30".
    const int minutes = std::abs(offset) / 60;
    Digits(out, minutes / 60, 2);
    out += QLatin1Char(':');
    Digits(out, minutes % 60, 2);
    return out;
}

namespace {

// 20.0 is written as 20 and 21.5 as 21.5. The limit is 2^53, below which a double holds each whole
// number exactly; the limit also keeps the conversion to qint64 in range.
QString JsonNumber(double value)
{
    // Whole numbers as integers; others as the shortest text that reads back. NaN and the
    // infinities never get here: such a read failed.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString VerdictText(const NodeReading& reading)
{
    switch (reading.verdict) {
    case NodeVerdict::Normal: return QStringLiteral("normal");
    case NodeVerdict::Alarm: return QStringLiteral("alarm");
    case NodeVerdict::Failed: return QStringLiteral("failed");
    // This verdict has no fixed word; its text is the reading's description without trailing white
    // space, and a description of blanks alone gives an empty string.
    case NodeVerdict::AlarmDataUnavailable: break;
    }
    qsizetype end = reading.description.size();
    while (end > 0 && reading.description.at(end - 1).isSpace())
        --end;
    return reading.description.left(end);
}

// Only the section is escaped. The prefix goes in as given, so it may span several levels.
QString ReadingTopic(const QString& prefix, const QString& section)
{
    return prefix + QLatin1Char('/') + TopicLevel(section) + QStringLiteral("/reading");
}

QByteArray ReadingJson(const NodeOutcome& outcome)
{
    const NodeRecord& r = outcome.record;
    QString json;
    // An estimate to save reallocations; escapes may make the text longer, and the string then
    // grows.
    json.reserve(160 + r.node_name.size() + outcome.reading.outcome.size() + 2 * outcome.reading.description.size());
    json += QLatin1String("{\"time\":\"");
    json += IsoTime(outcome.time);
    json += QLatin1String("\",\"node\":");
    AppendJson(json, r.node_name);
    json += QLatin1String(",\"slave\":");
    json += QString::number(r.node);
    json += QLatin1String(",\"register\":");
    json += QString::number(r.address);
    json += QLatin1String(",\"function\":");
    json += QString::number(r.command);
    json += QLatin1String(",\"value\":");
    const ValueKeys& keys = r.value;
    // A node as it always was keeps its message as it always was: the register alone.
    const bool plain = IsPlainRegister(keys) && keys.unit.isEmpty() && keys.decimals == -1 && !IsBitCommand(r.command);
    // Both forms write null when there is no value, so the key is present in each message. The
    // fuller form adds the unit and the raw registers, in the order they are stored, with an empty
    // list when there are none.
    if (plain) {
        json += outcome.Value() ? QString::number(*outcome.Value()) : QStringLiteral("null");
    } else {
        json += outcome.Engineering() ? JsonNumber(*outcome.Engineering()) : QStringLiteral("null");
        json += QLatin1String(",\"unit\":");
        AppendJson(json, keys.unit);
        json += QLatin1String(",\"raw\":[");
        for (size_t k = 0; k < outcome.reading.registers.size(); ++k) {
            if (k)
                json += QLatin1Char(',');
            json += QString::number(outcome.reading.registers[k]);
        }
        json += QLatin1Char(']');
    }
    json += QLatin1String(",\"verdict\":");
    AppendJson(json, VerdictText(outcome.reading));
    json += QLatin1String(",\"text\":");
    AppendJson(json, outcome.reading.Message());
    json += QLatin1Char('}');
    return json.toUtf8();
}

QString AlarmTopic(const QString& prefix, const QString& section)
{
    return prefix + QLatin1Char('/') + TopicLevel(section) + QStringLiteral("/alarm");
}

QByteArray AlarmJson(const QDateTime& time, const QString& state, const QString& text, const QString& priority,
                     const QString& user)
{
    return (QStringLiteral("{\"time\":") + JsonString(IsoTime(time)) + QStringLiteral(",\"state\":") + JsonString(state)
            + QStringLiteral(",\"text\":") + JsonString(text) + QStringLiteral(",\"priority\":") + JsonString(priority)
            + QStringLiteral(",\"user\":") + JsonString(user) + QLatin1Char('}'))
        .toUtf8();
}

// Priority and user take the defaults of the longer overload. That one needs its state as a
// QString, since a bare string literal would convert to bool and land here.
QByteArray AlarmJson(const QDateTime& time, bool raised, const QString& text)
{
    return AlarmJson(time, raised ? QStringLiteral("raised") : QStringLiteral("cleared"), text);
}

// Has no section level, so a section named "status" does not collide with it: its topics go on
// with "/reading" or "/alarm".
QString StatusTopic(const QString& prefix)
{
    return prefix + QStringLiteral("/status");
}

// A failed read or missing alarm data says nothing about the alarm, so the result is empty rather
// than false.
std::optional<bool> AlarmState(NodeVerdict verdict)
{
    switch (verdict) {
    case NodeVerdict::Normal: return false;
    case NodeVerdict::Alarm: return true;
    default: return std::nullopt;
    }
}

// The first test asks whether a state is present, not whether it is true. An empty known state
// differs from both, so the first definite state counts as a change, even a normal one. An empty
// new state does not, so a failed read neither raises nor clears an alarm.
bool AlarmChanged(std::optional<bool> known, std::optional<bool> now)
{
    return now && known != now;
}
