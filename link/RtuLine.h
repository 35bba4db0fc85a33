#pragma once
// The serial line as a ModbusLine: a Modbus RTU master on one serial device, through
// libmodbus's RTU backend. Each RtuLine owns its libmodbus context and its settings, so
// two lines on two devices never share anything. Each call reports every request it
// made, with the reason of a failure taken from libmodbus's error number and the
// response time. Calls block until the slave answers or the response time-out ends.
// One thread uses an RtuLine at a time (the line's thread).
#include "config/LineSettings.h"
#include "link/ModbusLine.h"

#include <QByteArray>
#include <chrono>

typedef struct _modbus modbus_t;

struct RtuSettings {
    int portNumber = 0;
    QString devicePath; // the device the port number stands for (see PortNames.h)
    int baud = 19200;
    int dataBits = 8;
    QByteArray parity = "n"; // its first letter counts: n, o or e in either case
    int stopBits = 1;
    // How long each request waits for its reply.
    int responseTimeoutMs = DefaultResponseTimeoutMs;
    // The pause before each request (RtuLine::kTurnaroundPause unless turnaround_ms says).
    int turnaroundMs = DefaultTurnaroundMs;
};

class RtuLine : public ModbusLine {
public:
    // The pause between the end of one exchange (reply received or time-out) and the next
    // request: RS-485 converters with automatic direction control need that gap to turn
    // the line round, and slow devices need it to get ready for the next frame.
    static constexpr std::chrono::milliseconds kTurnaroundPause{DefaultTurnaroundMs};

    // The pause the settings give (kTurnaroundPause unless the operator's turnaround_ms
    // says otherwise).
    explicit RtuLine(const RtuSettings& settings)
        : RtuLine(settings, std::chrono::milliseconds(settings.turnaroundMs))
    {
    }
    // turnaroundPause in place of the settings' (the benchmark measures the exchange
    // alone with none).
    RtuLine(const RtuSettings& settings, std::chrono::milliseconds turnaroundPause)
        : settings_(settings), turnaroundPause_(turnaroundPause)
    {
        settings_.turnaroundMs = int(turnaroundPause.count());
    }
    ~RtuLine() override;
    RtuLine(const RtuLine&) = delete;
    RtuLine& operator=(const RtuLine&) = delete;

    // Takes the device for this line alone (a second opener, this station or another
    // program, is refused with EBUSY). Opening an open line closes it first.
    bool Open(QString& reason) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    LineResult Read(int function, int slave, int start, int count) override;
    LineResult Write(int slave, int reg, int value) override;
    LineResult ReadBits(int function, int slave, int start, int count) override;
    LineResult WriteCoil(int slave, int coil, bool on) override;
    LineResult WriteRegisters(int slave, int start, const std::vector<quint16>& values) override;

    // The error number of the last failed Open (EINVAL when the line settings were
    // refused before the device was tried).
    int OpenError() const { return openError_; }
    const RtuSettings& Settings() const { return settings_; }

private:
    using Clock = std::chrono::steady_clock;

    int OpenDevice();
    void Release();
    // Waits out the turnaround pause, drops what is left on the line and addresses the
    // slave; false: the request cannot be made.
    bool PrepareRequest(int slave);
    // Sends the request `pdu` to `slave` and judges its reply, whose PDU it leaves in
    // `reply` (PrepareRequest has been made).
    RequestOutcome Transact(const std::vector<quint8>& pdu, int slave, std::vector<quint8>& reply);
    // Reads what came since the last exchange, for the traffic view.
    void ShowStaleBytes(int slave);

    RtuSettings settings_;
    std::chrono::milliseconds turnaroundPause_;
    bool open_ = false;
    int openError_ = 0;
    modbus_t* ctx_ = nullptr;
    // A second descriptor on the device that holds its flock while the line is open.
    int lockFd_ = -1;
    Clock::time_point lastExchangeEnd_{};
};

// The reason of a failed request, from the error number libmodbus left (0: the reply
// did not match; -1: nothing was sent, "other (not sent)").
RequestOutcome RequestFailure(int error);
