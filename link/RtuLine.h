#pragma once
// The serial line as a ModbusLine, over the device library (mbrtu*): one port open at a
// time, addressed by its port number. Each call reports every request it made, with
// the reason of a failure taken from libmodbus's error number and the response time.
// Like the library, an RtuLine is used from one thread only: the line's.
#include "link/ModbusLine.h"

#include <QByteArray>

struct RtuSettings {
    int portNumber = 0;
    QString devicePath; // the device the port number stands for (see PortNames.h)
    int baud = 19200;
    int dataBits = 8;
    QByteArray parity = "n"; // its first letter counts: n, o or e in either case
    int stopBits = 1;
    // How long each request waits for its reply.
    int responseTimeoutMs = 500;
};

class RtuLine : public ModbusLine {
public:
    explicit RtuLine(const RtuSettings& settings) : settings_(settings) {}
    ~RtuLine() override;

    // Also sets the library's pause of 8 ms between a reply and the next request.
    bool Open(QString& reason) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    LineResult Read(int function, int slave, int start, int count) override;
    LineResult Write(int slave, int reg, int value) override;

    // The error number of the last failed Open (EINVAL when the library refused the line
    // settings before the device was tried).
    int OpenError() const { return openError_; }
    const RtuSettings& Settings() const { return settings_; }

private:
    RtuSettings settings_;
    bool open_ = false;
    int openError_ = 0;
};

// The reason of a failed request, from the error number libmodbus left (0: the reply
// did not match; -1: the library sent nothing, "other (not sent)").
RequestOutcome RequestFailure(int error);
