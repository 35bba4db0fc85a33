#include "service/SignalWatcher.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe is made once and kept for the process's life: a handler still running on
// another thread while a watcher goes away must never write into a closed (or reused)
// descriptor. The handler reads its end from a lock-free atomic, nothing else.
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only read a lock-free atomic");
std::atomic<bool> watching{false};

int ReadEnd()
{
    static const int end = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            qFatal("SignalWatcher: no pipe: %s", std::strerror(errno));
        writeEnd.store(ends[1]);
        return ends[0];
    }();
    return end;
}

void OnSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full, the signal is dropped rather than the thread stuck.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(std::memory_order_relaxed), &number, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    if (watching.exchange(true))
        qFatal("SignalWatcher: a second watcher while one is watching");
    const int readEnd = ReadEnd();
    // What a watcher before this one left unread is not this one's.
    unsigned char stale[64];
    while (::read(readEnd, stale, sizeof stale) > 0) {
    }

    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::Drain);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: a read or write elsewhere in the program is not cut short by a signal.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous_[i]);
}

SignalWatcher::~SignalWatcher()
{
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    watching.store(false);
}

void SignalWatcher::Drain()
{
    unsigned char numbers[64];
    ssize_t n;
    while ((n = ::read(ReadEnd(), numbers, sizeof numbers)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) {
            if (numbers[i] == SIGHUP)
                emit Reload();
            else
                emit Terminate(numbers[i]);
        }
    }
}
