#pragma once
// Where and how the station publishes: the mqtt_* keys of [form], written by the operator
// and only read by the station, at start-up. The password is read from its own file so
// that the config file never holds it, and it is never logged.
#include <QString>
#include <QtGlobal>

class IniFile;

// mqtt://HOST[:PORT] (port 1883 when none is given) or mqtts://HOST[:PORT] (8883).
struct BrokerAddress {
    bool tls = false;
    QString host; // a name, an IPv4 address or an IPv6 address (given in brackets)
    int port = 0;
    // "HOST:PORT", an IPv6 address in brackets.
    QString HostPort() const;
};

// False with what is wrong in `error` (e.g. "mqtt_broker \"x\" is not mqtt://HOST[:PORT]
// or mqtts://HOST[:PORT]"); an address with a login in it is refused without being
// repeated.
bool ParseBrokerUrl(const QString& url, BrokerAddress& address, QString& error);

// The password on the file's first line, a trailing line break (LF or CR LF) left out.
// Refused when the file is no regular file, cannot be read, may be read by anyone but its
// owner (group included), or holds no password.
bool ReadPasswordFile(const QString& path, QString& password, QString& error);

// A topic prefix may have levels ("plant/north") but no wildcard and no empty level at
// either end.
bool CheckTopicPrefix(const QString& prefix, QString& error);

struct MqttSettings {
    BrokerAddress broker;
    QString prefix = QStringLiteral("station");
    QString user;     // empty: no login
    QString password; // from mqtt_password_file; empty when there is none
    QString cafile;   // mqtts:// only; empty: the system's certificate store
};

enum class MqttConfig : quint8 {
    Off,     // no mqtt_broker: the station does not publish
    On,      // settings complete
    Refused, // `error` says what is wrong; the station runs without publishing
};

MqttConfig ReadMqttSettings(const IniFile& config, MqttSettings& settings, QString& error);
