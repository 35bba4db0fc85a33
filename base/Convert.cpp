/*
 * Reads decimal text digit by digit in 64 bits and range-checks the signed result before narrowing
 * it to int.
 */
#include "base/Convert.h"

#include "base/StationError.h"

#include <limits>

int StrToInt(const QString& text)
{
    qint64 value = 0;
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const int firstDigit = i;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c.unicode() - '0');
        // One past the maximum is let through so that "-2147483648" works; stopping beyond it
        // leaves i short of the end, which the final check refuses, and keeps value from
        // overflowing.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (i != text.size() || i == firstDigit || value > std::numeric_limits<int>::max()
        || value < std::numeric_limits<int>::min())
        throw StationError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(value);
}
