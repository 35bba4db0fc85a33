#include "link/PortNames.h"

#include "base/Convert.h"
#include "base/StationError.h"

#include <QDir>
#include <algorithm>

namespace {

// The n of a name COMn (any case, n from 1), or 0 when the name is not of that form.
int ComNumber(const QString& portName)
{
    if (portName.size() < 4 || !portName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    const QString digits = portName.mid(3);
    for (QChar c : digits)
        if (c < '0' || c > '9')
            return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

int PortNumberOf(const QString& portName)
{
    qsizetype first = portName.size();
    while (first > 0 && portName[first - 1] >= '0' && portName[first - 1] <= '9')
        --first;
    if (first == portName.size())
        throw StationError(QStringLiteral("'%1' is not a valid integer value").arg(portName.right(1)));
    // Too many digits for a number fail the same conversion, on the digits.
    return StrToInt(portName.mid(first));
}

QString DevicePathOf(const QString& portName)
{
#ifdef Q_OS_WIN
    if (ComNumber(portName) > 0)
        return QStringLiteral("\\\\.\\") + portName;
    if (QDir::isAbsolutePath(portName))
        return portName;
    return QStringLiteral("\\\\.\\") + portName;
#else
    if (const int n = ComNumber(portName); n > 0)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
#endif
}

QStringList SortedPortNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}
