/*
 * Turns a failed write into one phrase for the operator. WriteFailureFactsOf questions the disk
 * and WriteFailureReason, which touches no disk, names the first cause that fits. The order of its
 * tests is therefore a ranking: a missing folder outranks a full disk, and the bare errno text
 * comes near the end.
 */
#include "config/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

QString WriteFailureReason(const WriteFailureFacts& facts)
{
    if (!facts.folderExists)
        return QStringLiteral("the folder %1 is missing").arg(QDir::toNativeSeparators(facts.folder));
    if (!facts.fileExists && !facts.mayCreate)
        return QStringLiteral("the file is missing");
    if (facts.fileExists && facts.readOnly)
        return QStringLiteral("the file is read-only");
#ifdef EDQUOT
    // EDQUOT is not defined on every platform; a used-up quota reads as a full disk.
    const bool quota = facts.error == EDQUOT;
#else
    const bool quota = false;
#endif
    // The sizes count even without ENOSPC: 4096 bytes free for 5000 needed is a full disk whatever
    // the error. An unknown -1 is left out.
    if (facts.error == ENOSPC || quota || (facts.bytesFree >= 0 && facts.bytesFree < facts.bytesNeeded))
        return QStringLiteral("the disk is full");
    if (facts.error == EACCES || facts.error == EPERM)
        return QStringLiteral("permission denied on the folder %1").arg(QDir::toNativeSeparators(facts.folder));
    if (facts.error == EROFS)
        return QStringLiteral("the disk is read-only");
    if (facts.error)
        return QString::fromLocal8Bit(std::strerror(facts.error));
    return QStringLiteral("the file could not be read back before the write");
}

WriteFailureFacts WriteFailureFactsOf(const QString& path, bool mayCreate, int error, qint64 bytesNeeded)
{
    WriteFailureFacts facts;
    const QFileInfo info(path);
    facts.folder = info.absolutePath();
    facts.folderExists = QFileInfo(facts.folder).isDir();
    facts.fileExists = info.exists();
    facts.mayCreate = mayCreate;
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Root passes isWritable() even on a file of mode 0444, so the mode bits are tested as well.
    facts.readOnly = facts.fileExists && (!(info.permissions() & anyWrite) || !info.isWritable());
    facts.error = error;
    facts.bytesNeeded = bytesNeeded;
    if (facts.folderExists) {
        const QStorageInfo storage(facts.folder);
        if (storage.isValid() && storage.isReady())
            facts.bytesFree = storage.bytesAvailable();
    }
    return facts;
}
