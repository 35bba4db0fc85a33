#pragma once
// The jobs that open the line, on the line's thread: a serial line with its settings, or
// a network line to a Modbus TCP device.
#include "link/NetworkPort.h"
#include "link/RtuLine.h"

#include <memory>

// What an open of the line on the line's thread gave.
struct LineOpened {
    bool ok = false;
    QString reason; // in words, when it failed
    int error = 0;  // the error number of the failed open (0: settings refused)
};

// The job's work: replaces the line by the serial line with these settings and opens it.
LineOpened OpenSerialLine(std::unique_ptr<ModbusLine>& line, const RtuSettings& settings);

// The same for a network device (a port text tcp://...): replaces the line by a Modbus
// TCP line to `address` and connects it.
LineOpened OpenNetworkLine(std::unique_ptr<ModbusLine>& line, const TcpAddress& address, int responseTimeoutMs);
// A change of mode: the network line's connection is closed and made again. A device out
// of reach leaves the line open, for the next request to try again.
void ReopenNetworkLine(std::unique_ptr<ModbusLine>& line, const TcpAddress& address, int responseTimeoutMs);
