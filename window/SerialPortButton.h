#pragma once
#include "link/NetworkPort.h"
#include "link/RtuLine.h"

class MainWindow;

// The serial line of port `portNumber` on the port and the line settings shown in the
// window, read in the order of the open. Throws the conversion error for a setting that
// is not a number.
RtuSettings LineSettingsOf(const MainWindow& form, int portNumber);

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
// A network port that cannot be opened: the serial port's failure message, then the
// reason (what is wrong with the text, or why the connect failed) as a maroon log line.
void NetworkPortFailed(MainWindow& form, const QString& port, const QString& reason);
