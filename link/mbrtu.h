#pragma once
// The Modbus RTU master device library: one serial port open at a time, addressed by
// its port number. Calls block until the slave answers or the response time-out ends.
#include <cstdint>
#include <string>

// The device path that port number `port` stands for; the station fills it in before
// it opens the port (see PortNames.h).
void mbrtuSetPortPath(int port, const std::string& devicePath);

// 1: the port is open; -1: opening failed. parity: "n", "o" or "e" in either case.
int mbrtuComOpen(int port, int baud, int dataBits, const char* parity, int stopBits);
int mbrtuComClose(int port);
int mbrtuSetDelay(int delay);
// Reads `count` registers from `start` into buffer[0 .. count-1] (low 16 bits of each
// cell). -1: failure; anything else: success.
int mbrtufcn03(int port, int slave, int start, int count, int32_t* buffer);
int mbrtufcn04(int port, int slave, int start, int count, int32_t* buffer);
// Writes one holding register. 1: written; anything else: failure.
int mbrtufcn06(int port, int slave, int reg, int value);

// How the last request of the calls above went, for the line that reports each request
// (RtuLine): the error number libmodbus left (0: none; ETIMEDOUT, EMBBADCRC,
// MODBUS_ENOBASE + exception code, ...) and the time from sending the request to the
// end of its reply or time-out, on a monotonic clock. A call that sent nothing leaves
// error -1 and time 0. Like the calls, meant for one thread: the line's.
struct MbrtuRequestReport {
    int error = -1;
    int64_t elapsedUs = 0;
};
MbrtuRequestReport mbrtuLastRequest();
