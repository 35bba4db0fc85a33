#include "publish/MqttMessages.h"

QString JsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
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
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString TopicLevel(const QString& section)
{
    QString out;
    out.reserve(section.size());
    for (const QChar c : section) {
        switch (c.unicode()) {
        case '%': out += QLatin1String("%25"); break;
        case '+': out += QLatin1String("%2B"); break;
        case '#': out += QLatin1String("%23"); break;
        case '/': out += QLatin1String("%2F"); break;
        default: out += c;
        }
    }
    return out;
}

QString IsoTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString VerdictText(const NodeReading& reading)
{
    switch (reading.verdict) {
    case NodeVerdict::Normal: return QStringLiteral("normal");
    case NodeVerdict::Alarm: return QStringLiteral("alarm");
    case NodeVerdict::Failed: return QStringLiteral("failed");
    case NodeVerdict::AlarmDataUnavailable: break;
    }
    qsizetype end = reading.description.size();
    while (end > 0 && reading.description.at(end - 1).isSpace())
        --end;
    return reading.description.left(end);
}

QString ReadingTopic(const QString& prefix, const QString& section)
{
    return prefix + QLatin1Char('/') + TopicLevel(section) + QStringLiteral("/reading");
}

QByteArray ReadingJson(const NodeOutcome& outcome)
{
    const Node_Info& r = outcome.record;
    const QString json = QStringLiteral("{\"time\":") + JsonString(IsoTime(outcome.time))
        + QStringLiteral(",\"node\":") + JsonString(r.node_name)
        + QStringLiteral(",\"slave\":") + QString::number(r.node)
        + QStringLiteral(",\"register\":") + QString::number(r.addres)
        + QStringLiteral(",\"function\":") + QString::number(r.command)
        + QStringLiteral(",\"value\":") + (outcome.value ? QString::number(*outcome.value) : QStringLiteral("null"))
        + QStringLiteral(",\"verdict\":") + JsonString(VerdictText(outcome.reading))
        + QStringLiteral(",\"text\":") + JsonString(outcome.reading.Message()) + QLatin1Char('}');
    return json.toUtf8();
}

QString AlarmTopic(const QString& prefix, const QString& section)
{
    return prefix + QLatin1Char('/') + TopicLevel(section) + QStringLiteral("/alarm");
}

QByteArray AlarmJson(const QDateTime& time, bool raised, const QString& text)
{
    return (QStringLiteral("{\"time\":") + JsonString(IsoTime(time)) + QStringLiteral(",\"state\":")
            + (raised ? QStringLiteral("\"raised\"") : QStringLiteral("\"cleared\"")) + QStringLiteral(",\"text\":")
            + JsonString(text) + QLatin1Char('}'))
        .toUtf8();
}

QString StatusTopic(const QString& prefix)
{
    return prefix + QStringLiteral("/status");
}

std::optional<bool> AlarmState(NodeVerdict verdict)
{
    switch (verdict) {
    case NodeVerdict::Normal: return false;
    case NodeVerdict::Alarm: return true;
    default: return std::nullopt;
    }
}

bool AlarmChanged(std::optional<bool> known, std::optional<bool> now)
{
    return now && known != now;
}
