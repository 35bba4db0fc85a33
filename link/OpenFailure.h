#pragma once
// Why a serial device could not be opened, in the operator's words, from the error number
// of the failed open (RtuLine::OpenError).
#include <QString>

// "<device path>: <reason>", e.g. "/dev/ttyUSB0: no such device".
QString OpenFailureReason(int error, const QString& devicePath);
