#pragma once
// The history's log lines as a test expects them back, and the comparison that tells the
// first line that differs.
#include <QRgb>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <vector>

struct Line {
    qint64 time;
    QRgb colour;
    QString text;
    friend bool operator==(const Line&, const Line&) = default;
};

// Whether the lines are the ones expected; tells the first that differs.
inline bool Same(const std::vector<Line>& actual, const std::vector<Line>& expected)
{
    const auto told = [](const Line& line) {
        return QStringLiteral("%1 #%2 \"%3\"").arg(line.time).arg(line.colour, 6, 16, QLatin1Char('0')).arg(line.text);
    };
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        if (i >= actual.size() || i >= expected.size() || actual[i] != expected[i]) {
            qWarning("line %zu: %s, expected %s", i,
                     qPrintable(i < actual.size() ? told(actual[i]) : QStringLiteral("none")),
                     qPrintable(i < expected.size() ? told(expected[i]) : QStringLiteral("none")));
            return false;
        }
    }
    return true;
}
