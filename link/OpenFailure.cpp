/*
 * Maps the errno of a failed open to advice the operator can act on, and puts the device path in
 * front. Codes that call for the same remedy share one text.
 */
#include "link/OpenFailure.h"

#include <cerrno>
#include <cstring>

QString OpenFailureReason(int error, const QString& devicePath)
{
    QString reason;
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: reason = QStringLiteral("no such device (is the adapter plugged in?)"); break;
    case EACCES:
    case EPERM:
        // Debian gives serial devices to the group dialout; a new membership counts from
        // the next login on.
        reason = QStringLiteral("permission denied; add the user to the group dialout "
                                "(sudo adduser $USER dialout), then log out and in again");
        break;
    case EBUSY:
    case EWOULDBLOCK: reason = QStringLiteral("in use by another program; close it and try again"); break;
    case EINVAL:
    case ENOTTY:
        reason = QStringLiteral("the device refuses the line settings (baud rate, data bits, parity, stop bits)");
        break;
    default:
        // An error of 0 gets its own words, since strerror would describe it as success. Other
        // codes use the system's text, which comes in the locale's encoding.
        reason = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("the device did not open");
        break;
    }
    return devicePath + QStringLiteral(": ") + reason;
}
