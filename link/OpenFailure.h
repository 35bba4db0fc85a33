#pragma once
// Why a serial device could not be opened, in the operator's words, from the errno that
// the device library leaves behind a failed open (see mbrtu.h).
#include <QString>

// "<device path>: <reason>", e.g. "/dev/ttyUSB0: no such device".
QString OpenFailureReason(int error, const QString& devicePath);
