#pragma once
// What the service tells systemd (Type=notify): that it is up, reloading or stopping, a
// status line for `systemctl status`, and that it is alive for the watchdog. Every call
// is a no-op, answering false, when the station was not started by systemd (no
// NOTIFY_SOCKET); true when the message was sent.
#include <QString>
#include <chrono>

class QTimer;

namespace SystemdNotify {

// Whether a service manager listens (NOTIFY_SOCKET is set).
bool Listening();

// Started up (the config read, the run begun or waiting for its port), and again after
// each reload when it is done.
bool Ready();
// A reload begins: RELOADING=1 with the monotonic clock's reading, which systemd 253 and
// later want and 252 ignores. Ready() ends it.
bool Reloading();
// The stop has begun.
bool Stopping();
// One line for `systemctl status`; a line break in `text` becomes a space, as it would
// otherwise begin another assignment.
bool Status(const QString& text);
// Alive.
bool Watchdog();

// The watchdog interval systemd expects a Watchdog() within (WatchdogSec=); zero when
// the unit has no watchdog, or it is meant for another process.
std::chrono::microseconds WatchdogInterval();
// When the unit has a watchdog: `timer` sends Watchdog() at half the interval, started;
// false (and the timer left alone) otherwise. Once per timer.
bool StartWatchdog(QTimer& timer);

} // namespace SystemdNotify
