/*
 * Turns the mqtt_* keys of [form] into complete settings or a refusal with its reason.
 * ReadMqttSettings leads: it parses the broker address, then checks the topic prefix, the login
 * and, for TLS, the certificate file, and the first failure ends the reading. The helpers return
 * false with `error` set, and results are handed over only on success, so a caller never sees
 * half-read values.
 */
#include "publish/MqttSettings.h"

#include "config/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString Form = QStringLiteral("form");
constexpr int MqttPort = 1883;
constexpr int MqttsPort = 8883;

} // namespace

QString BrokerAddress::HostPort() const
{
    // The parser strips the brackets, so a colon in the host marks an IPv6 address: "::1" with
    // port 1883 gives "[::1]:1883", "plant" gives "plant:1883".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

bool ParseBrokerUrl(const QString& url, BrokerAddress& address, QString& error)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the address stays as
    // written.
    const auto malformed = [&](const QString& why) {
        error = QStringLiteral("mqtt_broker \"%1\" %2").arg(url, why);
        return false;
    };
    // Groups: 1 scheme, 2 address in brackets, 3 plain host, 4 port. A plain host may hold no
    // colon, so an IPv6 address without brackets does not match. One closing slash is accepted, a
    // path is not.
    static const QRegularExpression form(
        QStringLiteral(R"(^(mqtts?)://(?:\[([0-9A-Fa-f:.]+)\]|([^\[\]:/@?#\s]+))(?::([0-9]{1,5}))?/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Credentials in the address would put the password into the config file; the
    // address is not repeated, so that the password does not reach the log either.
    if (url.contains(QLatin1Char('@'))) {
        error = QStringLiteral("mqtt_broker holds a login: give mqtt_user and mqtt_password_file instead");
        return false;
    }
    // Must follow the check for a login, as a failed match puts the whole address into `error`.
    const QRegularExpressionMatch match = form.match(url);
    if (!match.hasMatch())
        return malformed(QStringLiteral("is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"));
    BrokerAddress parsed;
    parsed.tls = match.captured(1).compare(QLatin1String("mqtts"), Qt::CaseInsensitive) == 0;
    parsed.host = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
    if (!match.captured(2).isEmpty()) {
        QHostAddress ip;
        if (!ip.setAddress(parsed.host) || ip.protocol() != QAbstractSocket::IPv6Protocol)
            return malformed(QStringLiteral("has no valid IPv6 address in brackets"));
    }
    parsed.port = parsed.tls ? MqttsPort : MqttPort;
    if (!match.captured(4).isEmpty()) {
        // Five digits at most, so toInt() cannot overflow; 0 and 70000 get this far and fail the
        // range check.
        parsed.port = match.captured(4).toInt();
        if (parsed.port < 1 || parsed.port > 65535)
            return malformed(QStringLiteral("has a port outside 1 to 65535"));
    }
    address = parsed;
    return true;
}

bool ReadPasswordFile(const QString& path, QString& password, QString& error)
{
    const QFileInfo info(path);
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("mqtt_password_file \"%1\" %2").arg(path, why);
        return false;
    };
    if (!info.exists())
        return refuse(QStringLiteral("does not exist"));
    if (!info.isFile())
        return refuse(QStringLiteral("is not a file"));
    // A password that others may read is no secret: refuse it rather than use it.
    if (info.permissions() & (QFile::ReadGroup | QFile::ReadOther))
        return refuse(QStringLiteral("may be read by others than its owner (chmod 600 it)"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read: ") + file.errorString());
    QByteArray line = file.readLine(64 * 1024);
    // LF goes before CR: "secret\r\n" becomes "secret\r", then "secret". Spaces stay part of the
    // password.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    // An empty file, a blank first line and a failed read all end here, since readLine() returns
    // nothing for each.
    if (line.isEmpty())
        return refuse(QStringLiteral("holds no password on its first line"));
    password = QString::fromUtf8(line);
    return true;
}

bool CheckTopicPrefix(const QString& prefix, QString& error)
{
    // Wildcards belong to subscriptions; MQTT forbids them in a topic that is published to.
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
        error = QStringLiteral("mqtt_topic \"%1\" holds a wildcard (+ or #)").arg(prefix);
    else if (prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/'))
             || prefix.contains(QLatin1String("//")))
        error = QStringLiteral("mqtt_topic \"%1\" has an empty level").arg(prefix);
    else if (std::any_of(prefix.cbegin(), prefix.cend(),
                         [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); }))
        error = QStringLiteral("mqtt_topic holds a control character");
    else
        return true;
    return false;
}

// `settings` changes only with On and `error` only with Refused; Off leaves both alone.
MqttConfig ReadMqttSettings(const IniFile& config, MqttSettings& settings, QString& error)
{
    const QString url = config.ReadString(Form, QStringLiteral("mqtt_broker"), QString());
    if (url.isEmpty())
        return MqttConfig::Off;
    MqttSettings read;
    if (!ParseBrokerUrl(url, read.broker, error))
        return MqttConfig::Refused;
    read.prefix = config.ReadString(Form, QStringLiteral("mqtt_topic"), QString());
    if (read.prefix.isEmpty())
        read.prefix = QStringLiteral("station");
    if (!CheckTopicPrefix(read.prefix, error))
        return MqttConfig::Refused;
    read.user = config.ReadString(Form, QStringLiteral("mqtt_user"), QString());
    const QString passwordFile = config.ReadString(Form, QStringLiteral("mqtt_password_file"), QString());
    if (!passwordFile.isEmpty()) {
        // A user without a password file is accepted and leaves the password empty; the reverse is
        // refused before the file is opened.
        if (read.user.isEmpty()) {
            error = QStringLiteral("mqtt_password_file is given without mqtt_user");
            return MqttConfig::Refused;
        }
        if (!ReadPasswordFile(passwordFile, read.password, error))
            return MqttConfig::Refused;
    }
    if (read.broker.tls) {
        read.cafile = config.ReadString(Form, QStringLiteral("mqtt_cafile"), QString());
        if (!read.cafile.isEmpty()) {
            // Opened only to find out at start-up whether it can be read; the contents are not
            // checked, and the file closes at the end of the block.
            QFile ca(read.cafile);
            if (!ca.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("mqtt_cafile \"%1\" cannot be read: %2").arg(read.cafile, ca.errorString());
                return MqttConfig::Refused;
            }
        }
    }
    settings = read;
    return MqttConfig::On;
}
