/*
 * Turns the service's state changes into KEY=value messages for sd_notify() and ties the
 * watchdog's to a repeating timer, so that they stop once the timer's event loop no longer turns.
 */
#include "service/SystemdNotify.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <systemd/sd-daemon.h>

namespace {

// sd_notify() gives 0 without a socket and a negative number on failure; both become false.
bool Notify(const QByteArray& state)
{
    // The environment is kept: a reload sends again through the same socket.
    return sd_notify(0, state.constData()) > 0;
}

} // namespace

namespace SystemdNotify {

bool Listening()
{
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket && *socket;
}

bool Ready()
{
    return Notify("READY=1");
}

bool Reloading()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds: 12 s and 345678900 ns give 12345678.
    const uint64_t usec = uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
    return Notify("RELOADING=1\nMONOTONIC_USEC=" + QByteArray::number(quint64(usec)));
}

bool Stopping()
{
    return Notify("STOPPING=1");
}

bool Status(const QString& text)
{
    QString line = text;
    // The pair goes first, or CRLF would leave two spaces.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return Notify("STATUS=" + line.toUtf8());
}

bool Watchdog()
{
    return Notify("WATCHDOG=1");
}

std::chrono::microseconds WatchdogInterval()
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(usec);
}

bool StartWatchdog(QTimer& timer)
{
    const std::chrono::microseconds interval = WatchdogInterval();
    if (interval.count() <= 0)
        return false;
    // Half the interval, as systemd advises: one late tick does not yet kill the service.
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(interval / 2);
    // An interval of 1500 µs halves to 750 and truncates to 0 ms, and a zero timer would fire on
    // every pass of the event loop.
    timer.setInterval(std::max(half, std::chrono::milliseconds(1)));
    timer.setSingleShot(false);
    QObject::connect(&timer, &QTimer::timeout, &timer, [] { Watchdog(); });
    timer.start();
    return true;
}

} // namespace SystemdNotify
