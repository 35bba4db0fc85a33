#pragma once
// The line to a network device: a Modbus master over Modbus TCP (a device with an
// Ethernet port, or a gateway to the RS-485 line behind it), through libmodbus's TCP
// backend. Same contract as every ModbusLine; what differs from the serial line:
// - Open connects. The whole connect, name lookup included, takes at most 3 s (the
//   library's own connect would block in the lookup without a bound).
// - A request goes out at once: no turnaround pause. The response time-out is the
//   settings' one, as on the serial line.
// - Every reply is checked for the request's transaction id, protocol 0, its header's
//   length, the unit id (the slave address) and then function, count and echo. A reply
//   with an older transaction id is one that came too late: it is dropped and the wait
//   goes on. Bytes left in the socket are dropped before each request.
// - A connection the device has dropped fails the request in flight like a silent
//   slave (NoAnswer); the next request connects again, with the same bound. A
//   connection found closed before a request is sent is made again at once.
// - Nothing is locked: TCP lets several masters reach one device.
// One thread uses a TcpLine at a time (the line's thread).
#include "config/LineSettings.h"
#include "link/ModbusLine.h"
#include "link/NetworkPort.h"

#include <QtGlobal>
#include <vector>

typedef struct _modbus modbus_t;

class TcpLine : public ModbusLine {
public:
    // The bound of a connect, name lookup included.
    static constexpr int kConnectTimeoutMs = 3000;
    // As on the serial line: some devices (and gateways waiting on theirs) take that long;
    // the operator may give slower ones more (response_timeout).
    static constexpr int kResponseTimeoutMs = DefaultResponseTimeoutMs;

    explicit TcpLine(const TcpAddress& address, int responseTimeoutMs = kResponseTimeoutMs);
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // Connects; the reason in the system's words when it cannot ("Connection refused",
    // "Name or service not known", "Connection timed out").
    bool Open(QString& reason) override;
    void Close() override;
    bool IsOpen() const override;
    LineResult Read(int function, int slave, int start, int count) override;
    LineResult Write(int slave, int reg, int value) override;
    LineResult ReadBits(int function, int slave, int start, int count) override;
    LineResult WriteCoil(int slave, int coil, bool on) override;
    LineResult WriteRegisters(int slave, int start, const std::vector<quint16>& values) override;

    // Whether a connection stands at the moment (it may be down while the line is open).
    bool IsConnected() const;
    // Closes the connection and makes it again, as a serial line is closed and opened
    // again on a change of mode. The line stays open when the device cannot be reached:
    // the next request tries again. False with the reason then; false too when the
    // line is not open.
    bool Reconnect(QString& reason);

private:
    bool Connect(QString& reason);
    void Disconnect();
    // Sends one request PDU to `slave` and fills `reply` with the PDU of its answer,
    // judged against the request (ids first, then function, count and echo).
    RequestOutcome Transact(const std::vector<quint8>& request, int slave, std::vector<quint8>& reply);

    TcpAddress address_;
    int responseTimeoutMs_;
    modbus_t* ctx_ = nullptr;
    bool open_ = false;
    quint16 transaction_ = 0;
};
