#pragma once
#include "link/RtuLine.h"

class TForm1;

// The serial line of port `portNumber` on the port and the line settings shown in the
// window, read in the order of the open. Throws the conversion error for a setting that
// is not a number.
RtuSettings LineSettingsOf(const TForm1& form, int portNumber);

// What an open of the line on the line's thread gave.
struct LineOpened {
    bool ok = false;
    QString reason;  // in words, when it failed
    int error = 0;   // the error number of the failed open (0: settings refused)
};

// The job's work: replaces the line by the serial line with these settings and opens it.
LineOpened OpenSerialLine(std::unique_ptr<ModbusLine>& line, const RtuSettings& settings);
