#pragma once
// Port texts that name a network device rather than a serial one:
// tcp://HOST[:PORT], HOST a name, an IPv4 address or an IPv6 address in brackets,
// PORT 1 to 65535 (Modbus TCP's 502 when left out).
#include <QString>

// Modbus TCP's own port.
constexpr int kModbusTcpPort = 502;

// True for a text that starts with tcp:// (any case): it is read as a network port,
// well-formed or not, and never opened as a serial device.
bool IsNetworkPort(const QString& portText);

struct TcpAddress {
    QString host; // as to be resolved: an IPv6 address without its brackets
    int port = kModbusTcpPort;
};

// Reads a network port text. Empty on success with `address` filled in; otherwise what
// is wrong with the text, in words (e.g. "port 70000 is not 1 to 65535").
QString ParseNetworkPort(const QString& portText, TcpAddress& address);
