#pragma once
#include <QString>
#include <QStringList>

// The port number of a port name: the number its trailing digits form (COM3 gives 3,
// COM12 gives 12, ttyUSB0 gives 0). A name that does not end in a digit fails the
// number conversion of its last character: StationError "'<c>' is not a valid integer value".
int PortNumberOf(const QString& portName);

// The device a port name stands for: COMn is the system's n-th serial device
// (/dev/ttyS<n-1> on Linux), an absolute path is the device itself, any other name is a
// device under /dev.
QString DevicePathOf(const QString& portName);

// Port names in text order without regard to case (COM10 before COM2).
QStringList SortedPortNames(QStringList names);
