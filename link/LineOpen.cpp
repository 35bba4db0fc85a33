/*
 * Replaces the shared line by a serial or network one. The new line is stored even when its open
 * failed, so the caller learns of a failure from LineOpened and not from a null pointer.
 */
#include "link/LineOpen.h"

#include "link/TcpLine.h"

LineOpened OpenSerialLine(std::unique_ptr<ModbusLine>& line, const RtuSettings& settings)
{
    // The old line is closed and released before the new one takes the device.
    line->Close();
    auto serial = std::make_unique<RtuLine>(settings);
    LineOpened opened;
    opened.ok = serial->Open(opened.reason);
    // Read before the move below, which leaves `serial` null.
    opened.error = serial->OpenError();
    line = std::move(serial);
    return opened;
}

LineOpened OpenNetworkLine(std::unique_ptr<ModbusLine>& line, const TcpAddress& address, int responseTimeoutMs)
{
    line->Close();
    auto network = std::make_unique<TcpLine>(address, responseTimeoutMs);
    LineOpened opened;
    opened.ok = network->Open(opened.reason);
    line = std::move(network);
    return opened;
}

void ReopenNetworkLine(std::unique_ptr<ModbusLine>& line, const TcpAddress& address, int responseTimeoutMs)
{
    QString reason;
    // Only an open TcpLine reconnects in place, with no address or time-out passed; any other line
    // is replaced.
    if (auto* network = dynamic_cast<TcpLine*>(line.get()); network && network->IsOpen())
        network->Reconnect(reason);
    else
        OpenNetworkLine(line, address, responseTimeoutMs);
}
