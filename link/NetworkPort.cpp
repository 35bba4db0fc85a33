#include "link/NetworkPort.h"

#include <QHostAddress>

namespace {

const QLatin1String kScheme("tcp://");

bool AllDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Dotted decimal, four parts: a text of digits and dots that is not one would otherwise
// go to the resolver as a name and fail there, later and less clearly.
bool LooksLikeIPv4(const QString& host)
{
    // An empty host would pass here; the caller has turned it away before.
    for (QChar c : host)
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    return true;
}

bool IsIPv4(const QString& host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // The length limit matters before toInt, which gives 0 for a number too large for an int, and
    // 0 would pass the test against 255.
    for (const QString& p : parts)
        if (!AllDigits(p) || p.size() > 3 || p.toInt() > 255)
            return false;
    return true;
}

// Letters, digits, '-', '_' and '.', labels of 1 to 63, 253 in all.
QString HostNameError(const QString& host)
{
    if (host.size() > 253)
        return QStringLiteral("the host name is longer than 253 characters");
    for (QChar c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!ok)
            return QStringLiteral("'%1' is not a host name").arg(host);
    }
    const QStringList labels = host.split(QLatin1Char('.'));
    // "plc.local." splits into "plc", "local" and an empty last label, which is allowed. "a..b"
    // fails on its empty middle label, and "." on its empty first one.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // A name may end in the root's dot.
        if (labels[i].isEmpty() && !(i == labels.size() - 1 && i > 0))
            return QStringLiteral("'%1' is not a host name").arg(host);
        if (labels[i].size() > 63)
            return QStringLiteral("'%1' is not a host name (a part longer than 63)").arg(host);
    }
    return {};
}

QString PortError(const QString& port, int& number)
{
    if (port.isEmpty())
        return QStringLiteral("no port number after ':'");
    if (!AllDigits(port))
        return QStringLiteral("'%1' is not a port number").arg(port);
    // Digits past five are out of range whatever they are.
    number = port.size() > 5 ? 100000 : port.toInt();
    if (number < 1 || number > 65535)
        return QStringLiteral("port %1 is not 1 to 65535").arg(port);
    return {};
}

} // namespace

bool IsNetworkPort(const QString& portText)
{
    return portText.startsWith(kScheme, Qt::CaseInsensitive);
}

QString ParseNetworkPort(const QString& portText, TcpAddress& address)
{
    if (!IsNetworkPort(portText))
        return QStringLiteral("a network port starts with tcp://");
    // The scheme is cut off by length, which holds for any case of its letters because the prefix
    // was checked above.
    const QString rest = portText.mid(kScheme.size());
    if (rest.isEmpty())
        return QStringLiteral("no host after tcp://");
    QString host;
    QString port;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        // For "[::1]:502" the bracket is at 4, so the host is the three characters "::1" and the
        // remainder is ":502".
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QStringLiteral("no ']' after the IPv6 address");
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return QStringLiteral("':' and a port number or nothing expected after ']'");
        // Tells "[::1]", which takes the default port, from "[::1]:", whose empty port is an
        // error.
        hasPort = !after.isEmpty();
        port = after.mid(1);
        QHostAddress ip;
        if (host.isEmpty() || !ip.setAddress(host) || ip.protocol() != QAbstractSocket::IPv6Protocol)
            return QStringLiteral("'%1' is not an IPv6 address").arg(host);
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // Without a colon the index is -1, for which left returns the whole text.
        host = rest.left(colon);
        if (colon >= 0) {
            hasPort = true;
            port = rest.mid(colon + 1);
            if (port.contains(QLatin1Char(':')))
                return QStringLiteral("more than one ':' (an IPv6 address goes in brackets, "
                                      "as tcp://[::1]:502)");
        }
        if (host.isEmpty())
            return QStringLiteral("no host before ':'");
        if (LooksLikeIPv4(host)) {
            if (!IsIPv4(host))
                return QStringLiteral("'%1' is not an IPv4 address").arg(host);
        } else if (QString e = HostNameError(host); !e.isEmpty()) {
            return e;
        }
    }
    // The default stays unless a port was written; PortError overwrites it.
    int number = kModbusTcpPort;
    if (hasPort)
        if (QString e = PortError(port, number); !e.isEmpty())
            return e;
    // The address is filled in only after every check has passed, so a failed parse leaves the
    // caller's values as they were.
    address.host = host;
    address.port = number;
    return {};
}
