#pragma once
// Puts new contents into a file the way the config layer needs: a crash never leaves
// half a file where that can be had, a full disk never leaves any, and the file stays
// what it is on disk.
#include <QByteArray>
#include <QString>

#ifdef Q_OS_UNIX
#include <functional>
#include <sys/types.h>
#endif

// Makes `data` the whole contents of the file at `path` and flushes it to disk before
// it returns true; a symbolic link is followed to the file it names.
//
// A file that exists keeps its owner, group, permission bits and hard links. It is
// replaced atomically (temporary file, every byte written, synced, rename) where the new
// file can be given its owner, group and mode and no other name links to it; otherwise
// it is rewritten in place, as a plain editor does, after the room for the new length
// has been reserved. A missing file is made, in a folder that must exist.
// False: nothing could be stored, and the file is byte for byte as it was (a full disk
// included). Only an in-place write that the disk fails after its room was reserved
// (an I/O error, not a lack of room) may have changed the file.
bool StoreFile(const QString& path, const QByteArray& data);

#ifdef Q_OS_UNIX
// The calls through which StoreFile puts bytes on disk, each with its system call's
// contract: fallocate as posix_fallocate (0 or the error number), the others 0 or -1 with
// errno (pwrite the number of bytes written). Tests swap them to fail as a full or
// failing disk does, at a chosen byte; the program keeps the system's own.
struct StoreFileCalls {
    std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)> pwrite;
    std::function<int(int fd, off_t offset, off_t length)> fallocate;
    std::function<int(int fd, off_t length)> ftruncate;
    std::function<int(int fd)> fsync;
};
// The system's own calls.
StoreFileCalls SystemStoreFileCalls();
// The calls StoreFile uses; the system's own until a test changes them.
StoreFileCalls& StoreFileDisk();
#endif
