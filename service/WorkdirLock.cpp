#include "service/WorkdirLock.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString Reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The holder's process id as its file says; 0 while it has not written it yet.
long HolderPid(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    bool ok = false;
    const long pid = QByteArray(text, int(n)).trimmed().toLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

QString WorkdirLock::FilePath(const QString& workdir)
{
    return QDir(workdir).filePath(QStringLiteral(".station.lock"));
}

bool WorkdirLock::Take(const QString& workdir, QString* problem)
{
    if (fd_ >= 0)
        return true;
    const QString path = FilePath(workdir);
    // Not followed through a link: the lock file is the station's own, in its folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (problem)
            *problem = QStringLiteral("cannot open the lock file %1: %2").arg(path, Reason());
        return false;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        QString text;
        if (errno == EWOULDBLOCK) {
            const long pid = HolderPid(fd);
            // Between the holder's lock and its writing the id there is nothing to read.
            text = pid ? QStringLiteral("used by another station (process %1)").arg(pid)
                       : QStringLiteral("used by another station");
        } else {
            text = QStringLiteral("cannot lock %1: %2").arg(path, Reason());
        }
        ::close(fd);
        if (problem)
            *problem = text;
        return false;
    }
    // A holder that died left its id; this one's replaces it.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        // Held all the same; only the message of a station refused will lack the number.
        qWarning("cannot write the process id into %s: %s", qPrintable(path), std::strerror(errno));
    }
    fd_ = fd;
    return true;
}

void WorkdirLock::Release()
{
    if (fd_ < 0)
        return;
    // Emptied while still held, so that no one reads a stale id in a free lock file.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
}
