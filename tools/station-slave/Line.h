#pragma once
// The serial line the simulator serves: the master side of a fresh pseudo-terminal
// pair, or an existing serial device.
#include <string>

struct LineSettings {
    int baud = 19200;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
};

struct Line {
    int fd = -1;          // the side the simulator reads and writes, non-blocking
    int keepOpenFd = -1;  // the terminal side, held open so the line outlives its users
    std::string terminal; // the device the station opens (the pts, or the device itself)
    std::string link;     // the symlink made to it, if any
};

// Empty on success, otherwise the reason.
std::string OpenPseudoTerminal(Line& line, const LineSettings& settings, const std::string& link);
std::string OpenDevice(Line& line, const LineSettings& settings, const std::string& path);
// Closes the line and removes the symlink if it still points at our terminal.
void CloseLine(Line& line);
