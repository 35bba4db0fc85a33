#include "config/StoreFile.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

StoreFileCalls SystemStoreFileCalls()
{
    return {
        [](int fd, const void* data, size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); },
        [](int fd, off_t offset, off_t length) { return ::posix_fallocate(fd, offset, length); },
        [](int fd, off_t length) { return ::ftruncate(fd, length); },
        [](int fd) { return ::fsync(fd); },
    };
}

StoreFileCalls& StoreFileDisk()
{
    static StoreFileCalls calls = SystemStoreFileCalls();
    return calls;
}

#endif

namespace {

enum class Replaced { Yes, No, CannotKeepFile };

#ifdef Q_OS_UNIX
using FileStatus = struct stat;

// All `size` bytes at `offset`, in as many calls as the system needs. A full disk shows
// here as ENOSPC, at once or after a short write.
bool WriteAll(int fd, const char* data, qint64 size, qint64 offset)
{
    const StoreFileCalls& disk = StoreFileDisk();
    while (size > 0) {
        const ssize_t written = disk.pwrite(fd, data, size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        // No progress without an error would never end.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool Truncate(int fd, qint64 length)
{
    int result;
    do
        result = StoreFileDisk().ftruncate(fd, off_t(length));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The bytes and the file's size on the disk itself: a write-back that fails (a full
// disk on a file system that allocates late, an I/O error) is reported here.
bool Sync(int fd)
{
    int result;
    do
        result = StoreFileDisk().fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}
#else
struct FileStatus;
#endif

// Temporary file, every byte written and synced, rename. QSaveFile writes to the target
// of a symbolic link, and removes its temporary file when it is not committed.
Replaced Replace(const QString& path, const QByteArray& data, const FileStatus* old)
{
    QSaveFile file(path);
    // Unbuffered: no byte waits in a buffer of Qt's for a flush at commit, whose failure
    // would go unseen and rename an empty file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Replaced::No;
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    // The temporary file belongs to the process; chown before chmod, as chown may clear
    // the set-id bits.
    if (old && (::fchown(fd, old->st_uid, old->st_gid) != 0 || ::fchmod(fd, old->st_mode & 07777) != 0)) {
        file.cancelWriting();
        return Replaced::CannotKeepFile;
    }
    // Every step checked before the rename: the old file goes only for a complete copy.
    if (!WriteAll(fd, data.constData(), data.size(), 0) || !Sync(fd)) {
        // The caller tells the operator why (a full disk): the clean-up keeps errno.
        const int error = errno;
        file.cancelWriting();
        errno = error;
        return Replaced::No;
    }
#else
    Q_UNUSED(old);
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return Replaced::No;
    }
#endif
    return file.commit() ? Replaced::Yes : Replaced::No;
}

#ifdef Q_OS_UNIX
// Undoes what a failed reservation may have done: extended the file (an emulated or a
// partly done reservation). The old bytes are never touched by one.
void CutBack(int fd, qint64 oldSize)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size != oldSize)
        Truncate(fd, oldSize);
}

enum class Reserved { Yes, TailWritten, No };

// Room for the new length before any old byte is touched, so that a full disk refuses
// the write whole rather than part-way. Fails with the file as it was.
Reserved Reserve(int fd, qint64 oldSize, const QByteArray& data)
{
    const qint64 newSize = data.size();
    if (newSize == 0)
        return Reserved::Yes;
    // Over the whole new length, not only the growth: a hole in the old file needs room
    // too.
    int error;
    do
        error = StoreFileDisk().fallocate(fd, 0, off_t(newSize));
    while (error == EINTR);
    if (error == 0)
        return Reserved::Yes;
    // Unsupported by the file system (EINVAL is the older systems' word for it).
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
        CutBack(fd, oldSize);
        errno = error;
        return Reserved::No;
    }
    // No reservation to be had: the part beyond the old end is written first, so that
    // running out of room there leaves the old bytes as they were; the rest then goes
    // over blocks the file already has.
    if (newSize > oldSize && !WriteAll(fd, data.constData() + oldSize, newSize - oldSize, oldSize)) {
        CutBack(fd, oldSize);
        return Reserved::No;
    }
    return Reserved::TailWritten;
}

// Over the old bytes, and cut to the new length after: the file keeps its inode, and
// with it its owner, group, mode and every name that links to it.
bool Rewrite(int fd, const QByteArray& data)
{
    struct stat old {};
    if (::fstat(fd, &old) != 0)
        return false;
    const Reserved reserved = Reserve(fd, old.st_size, data);
    if (reserved == Reserved::No)
        return false;
    const qint64 front = reserved == Reserved::TailWritten ? std::min<qint64>(old.st_size, data.size()) : data.size();
    return WriteAll(fd, data.constData(), front, 0) && Truncate(fd, data.size()) && Sync(fd);
}

bool WriteInPlace(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = Rewrite(fd, data);
    const int error = errno;
    // The last word of a network file system on the write comes at close.
    const bool closed = ::close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}
#endif

} // namespace

bool StoreFile(const QString& path, const QByteArray& data)
{
#ifdef Q_OS_UNIX
    FileStatus old;
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        // A replace would leave the other names with the old contents, and only root may
        // give the new file another user's ownership.
        const uid_t user = ::geteuid();
        if (old.st_nlink > 1 || (user != 0 && old.st_uid != user))
            return WriteInPlace(path, data);
        switch (Replace(path, data, &old)) {
        case Replaced::Yes: return true;
        case Replaced::No: return false;
        case Replaced::CannotKeepFile:
            // A group the process is no member of, or a file system without owners.
            return WriteInPlace(path, data);
        }
    }
#endif
    return Replace(path, data, nullptr) == Replaced::Yes;
}
