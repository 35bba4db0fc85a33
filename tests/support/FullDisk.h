#pragma once
// A disk that is full, two ways. FullFileSystem is the real thing: a small tmpfs mounted
// on a folder for the life of the object and filled to its last block; mounting takes
// root (the tests run as root in CI). DiskFault fails the config layer's file calls the
// same way wherever the tests run: writes stop with ENOSPC at a chosen byte.
#include "config/StoreFile.h"

#include <QString>
#include <QStringList>

class FullFileSystem {
public:
    // Mounts a tmpfs of `size` bytes on `folder`, which must exist and be empty.
    explicit FullFileSystem(const QString& folder, qint64 size = 256 * 1024);
    // Unmounts it, with whatever is in it.
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    // False where mounting is not allowed; Error() says why.
    bool IsMounted() const { return mounted_; }
    QString Error() const { return error_; }
    // Fills every block that is left with a file named FillerName; true when the file
    // system then has no free block.
    bool Fill();
    static QString FillerName() { return QStringLiteral("filler"); }

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};

class DiskFault {
public:
    // A disk with `room` free bytes: a write beyond a file's end takes room, and the one
    // that reaches the limit writes what fits, then writes fail with ENOSPC; a write over
    // a file's own bytes takes none. A reservation takes room for the growth it asks or
    // is refused with ENOSPC; `reservation`, when not 0, is its answer instead (an error
    // number: EOPNOTSUPP for a file system without reservations).
    explicit DiskFault(qint64 room, int reservation = 0);
    // The system's own calls again.
    ~DiskFault();
    DiskFault(const DiskFault&) = delete;
    DiskFault& operator=(const DiskFault&) = delete;

    // Fails every later call of one kind ("pwrite", "ftruncate", "fsync") with `error`.
    void FailCall(const QString& call, int error);

private:
    qint64 room_;
    int writeError_ = 0;
    int truncateError_ = 0;
    int syncError_ = 0;
};

// The names in `folder`, sorted; a temporary file left behind shows here.
QStringList FolderEntries(const QString& folder);
