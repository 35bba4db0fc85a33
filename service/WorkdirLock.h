#pragma once
// One station per working folder: two stations polling the same line and writing the
// same history and config would step on each other. The lock is an flock() on
// <workdir>/.station.lock, which holds the holder's process id as text for the message
// of the one refused. The kernel releases it when the holder's process ends, however it
// ends; the file itself stays (removing it would let a third station lock a new file
// while the second still waits on the old one).
#include <QString>

class WorkdirLock {
public:
    WorkdirLock() = default;
    ~WorkdirLock() { Release(); }
    WorkdirLock(const WorkdirLock&) = delete;
    WorkdirLock& operator=(const WorkdirLock&) = delete;

    // Takes the lock of `workdir`. False, with `problem` saying why, when another
    // station holds it ("used by another station (process N)") or the lock file cannot
    // be opened or locked.
    bool Take(const QString& workdir, QString* problem);
    // Gives the lock back (the file keeps no process id then); nothing when not held.
    void Release();
    bool Held() const { return fd_ >= 0; }

    static QString FilePath(const QString& workdir);

private:
    int fd_ = -1;
};
