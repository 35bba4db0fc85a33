#pragma once
#include "link/LineOpen.h"

class MainWindow;

// The serial line of port `portNumber` on the port and the line settings shown in the
// window, read in the order of the open. Throws the conversion error for a setting that
// is not a number.
RtuSettings LineSettingsOf(const MainWindow& form, int portNumber);

// A network port that cannot be opened: the serial port's failure message, then the
// reason (what is wrong with the text, or why the connect failed) as a maroon log line.
void NetworkPortFailed(MainWindow& form, const QString& port, const QString& reason);
