#pragma once
// The line's settings, read once from the settings section of the config file: the port
// (a serial port's name, or a network device as tcp://host:port), the serial parameters
// as the file and the window show them, and the response time-out of every request.
// The window shows them in its fields; the line is opened with what the fields hold.
#include <QString>

class IniFile;

// The response time-out: the key "response_timeout" of the settings section in ms (100
// to 10,000), which the operator adds by hand for slow devices; absent, not a number or
// out of range: 500. Read at start-up, never written.
constexpr int DefaultResponseTimeoutMs = 500;
constexpr int MinResponseTimeoutMs = 100;
constexpr int MaxResponseTimeoutMs = 10000;
int ResponseTimeoutMs(const QString& text);
int ResponseTimeoutMs(const IniFile& config);

// The serial line's pause before each request, in ms: the key "turnaround_ms" of the
// settings section (0 to 1000), added by hand for a line whose converters turn round
// faster (or slower) than the usual 8 ms. Read at start-up, never written.
constexpr int DefaultTurnaroundMs = 8;
constexpr int MaxTurnaroundMs = 1000;

struct LineSettings {
    QString port = QStringLiteral("COM1");
    QString baud = QStringLiteral("19200");
    QString dataBits = QStringLiteral("8");
    QString parity = QStringLiteral("none");
    QString stopBits = QStringLiteral("1");
    int responseTimeoutMs = DefaultResponseTimeoutMs;
};

LineSettings ReadLineSettings(const IniFile& config);
