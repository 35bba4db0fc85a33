#include "config/StoreFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class Replaced { Yes, No, CannotKeepFile };

#ifdef Q_OS_UNIX
using FileStatus = struct stat;
#else
struct FileStatus;
#endif

// Temporary file, flush, rename. QSaveFile writes to the target of a symbolic link.
Replaced Replace(const QString& path, const QByteArray& data, const FileStatus* old)
{
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile meets a full disk only in the flush of commit(),
    // which does not count as a write error, and renames the short file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(data) != data.size()) {
        const int error = errno;
        file.cancelWriting();
        errno = error;
        return Replaced::No;
    }
#ifdef Q_OS_UNIX
    // The temporary file belongs to the process; chown before chmod, as chown may clear
    // the set-id bits.
    if (old
        && (::fchown(file.handle(), old->st_uid, old->st_gid) != 0
            || ::fchmod(file.handle(), old->st_mode & 07777) != 0)) {
        file.cancelWriting();
        return Replaced::CannotKeepFile;
    }
#else
    Q_UNUSED(old);
#endif
    return file.commit() ? Replaced::Yes : Replaced::No;
}

#ifdef Q_OS_UNIX
// Over the old bytes, and cut to the new length after: the file keeps its inode, and
// with it its owner, group, mode and every name that links to it.
bool WriteInPlace(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    return file.write(data) == data.size() && file.resize(data.size()) && ::fsync(file.handle()) == 0;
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
        case Replaced::Yes:
            return true;
        case Replaced::No:
            return false;
        case Replaced::CannotKeepFile:
            // A group the process is no member of, or a file system without owners.
            return WriteInPlace(path, data);
        }
    }
#endif
    return Replace(path, data, nullptr) == Replaced::Yes;
}
