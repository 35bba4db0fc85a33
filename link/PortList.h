#pragma once
// The entries of the port list: the system's serial ports with their descriptions, and
// USB adapters also under their stable names (/dev/serial/by-id/...), which stay the
// same whatever order the adapters are plugged in.
#include "base/Seams.h"

#include <QList>
#include <QString>

// A serial device as the system lists it.
struct SystemPort {
    QString name;        // "ttyUSB0"
    QString location;    // "/dev/ttyUSB0"
    QString description; // "FT232R USB UART", or empty
};

// A stable name: the link and the device it leads to.
struct StableLink {
    QString path;   // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"
    QString target; // "/dev/ttyUSB0"
};

// Each port with its description, and each stable name described by the port it leads
// to; in text order of the names without regard to case.
QList<SerialPortEntry> ListedPorts(const QList<SystemPort>& ports, const QList<StableLink>& links);

// Ports in text order of their names without regard to case (COM10 before COM2).
QList<SerialPortEntry> SortedPorts(QList<SerialPortEntry> ports);

// What the list shows for an entry: "ttyUSB0 — FT232R USB UART", or the name alone.
QString PortItemText(const SerialPortEntry& entry);

// The system's ports now (QSerialPortInfo) and the stable names in `byIdFolder`.
QList<SerialPortEntry> SystemSerialPorts(const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));
