/*
 * Makes a disk run out of space either by filling a mounted tmpfs or by swapping functions into
 * the call table that StoreFileDisk() returns. The swapped functions share room_, which pwrite and
 * fallocate draw down, and they read the error fields at each call, so FailCall acts on calls made
 * after it. They hold a pointer to their DiskFault, whose destructor puts the system's calls back.
 */
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

FullFileSystem::FullFileSystem(const QString& folder, qint64 size) : folder_(folder)
{
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        == 0)
        mounted_ = true;
    else
        error_ = QStringLiteral("cannot mount a tmpfs on %1: %2")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

FullFileSystem::~FullFileSystem()
{
    if (!mounted_)
        return;
    const QByteArray path = QFile::encodeName(folder_);
    // Detached when something still holds it open; it goes when that lets go.
    if (::umount2(path.constData(), 0) != 0)
        ::umount2(path.constData(), MNT_DETACH);
}

bool FullFileSystem::Fill()
{
    if (!mounted_)
        return false;
    const QByteArray path = QFile::encodeName(folder_ + u'/' + FillerName());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written > 0 || (written < 0 && errno == EINTR))
            continue;
        break;
    }
    // Kept before close(), which may change errno.
    const bool full = errno == ENOSPC;
    ::close(fd);
    struct statvfs fs {};
    return full && ::statvfs(QFile::encodeName(folder_).constData(), &fs) == 0 && fs.f_bfree == 0;
}

namespace {

qint64 SizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

} // namespace

DiskFault::DiskFault(qint64 room, int reservation) : room_(room)
{
    const StoreFileCalls system = SystemStoreFileCalls();
    StoreFileCalls& disk = StoreFileDisk();
    disk.pwrite = [this, system](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
        if (writeError_ != 0) {
            errno = writeError_;
            return -1;
        }
        const qint64 end = qint64(offset) + qint64(size);
        // With 20 bytes of room, 50 bytes written at offset 80 of a 100-byte file would end at
        // 130. covered is 100 and growth 30, so fits is 100 - 80 + 20 = 40; once those 40 are
        // written, room_ is 0 and a write at 120 fails with ENOSPC. A write that starts past the
        // end has covered at its own offset, so the gap takes no room.
        const qint64 covered = qBound(qint64(offset), SizeOf(fd), end);
        const qint64 growth = end - covered;
        const qint64 fits = growth <= room_ ? qint64(size) : covered - qint64(offset) + room_;
        if (fits <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = system.pwrite(fd, data, size_t(fits), offset);
        if (written > 0)
            room_ -= qMax<qint64>(0, qint64(offset) + written - covered);
        return written;
    };
    disk.fallocate = [this, system, reservation](int fd, off_t offset, off_t length) {
        // Errors come back as the return value, not in errno, as from posix_fallocate.
        if (reservation != 0)
            return reservation;
        const qint64 growth = qMax<qint64>(0, qint64(offset) + qint64(length) - SizeOf(fd));
        // Unlike a write, a reservation that fits only partly is refused whole and leaves room_ as
        // it was.
        if (growth > room_)
            return ENOSPC;
        const int error = system.fallocate(fd, offset, length);
        if (error == 0)
            room_ -= growth;
        return error;
    };
    disk.ftruncate = [this, system](int fd, off_t length) {
        if (truncateError_ != 0) {
            errno = truncateError_;
            return -1;
        }
        return system.ftruncate(fd, length);
    };
    disk.fsync = [this, system](int fd) {
        if (syncError_ != 0) {
            errno = syncError_;
            return -1;
        }
        return system.fsync(fd);
    };
}

DiskFault::~DiskFault()
{
    StoreFileDisk() = SystemStoreFileCalls();
}

void DiskFault::FailCall(const QString& call, int error)
{
    // An error of 0 makes the call work again. fallocate is not a name taken here: its answer is
    // set in the constructor.
    if (call == QLatin1String("pwrite"))
        writeError_ = error;
    else if (call == QLatin1String("ftruncate"))
        truncateError_ = error;
    else if (call == QLatin1String("fsync"))
        syncError_ = error;
    else
        qFatal("no call %s", qPrintable(call));
}

QStringList FolderEntries(const QString& folder)
{
    // Hidden brings in the dot files and System the broken links, which QDir would otherwise leave
    // out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
