#pragma once
// Registers as the tests write them: "47F1 2000" for {0x47F1, 0x2000}, and back.
#include <QString>
#include <QStringList>
#include <vector>

inline std::vector<quint16> Words(const QString& text)
{
    std::vector<quint16> out;
    for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(quint16(w.toUInt(nullptr, 16)));
    return out;
}

inline QString WordsText(const std::vector<quint16>& words)
{
    QStringList out;
    for (quint16 w : words)
        out << QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
    return out.join(QLatin1Char(' '));
}
