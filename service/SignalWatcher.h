#pragma once
// The service's signals, handed to the event loop: SIGTERM and SIGINT ask the station to
// stop, SIGHUP to read its config again. The handler only writes the signal's number into
// a pipe; the pipe's other end is watched by a socket notifier on the thread the watcher
// lives on, which emits there, one emission per signal, in the order they came.
//
// One watcher at a time in a process: the signals' dispositions are the process's. The
// watcher takes the three signals over when made and gives back what was there before
// when destroyed.
#include <QObject>
#include <csignal>

class QSocketNotifier;

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    // SIGTERM or SIGINT came (`signal` says which).
    void Terminate(int signal);
    // SIGHUP came.
    void Reload();

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
};
