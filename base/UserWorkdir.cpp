#include "base/UserWorkdir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString UserWorkdir(const QString& name)
{
    QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The XDG rules ignore a relative $XDG_DATA_HOME; the folder must not move with the
    // folder the station is started in.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(dataHome).filePath(name);
}

bool PrepareUserWorkdir(const QString& folder, const QByteArray& example, QString* problem)
{
    const QString config = QDir(folder).filePath(QStringLiteral("config"));
    if (!QDir().mkpath(config)) {
        *problem = QStringLiteral("cannot make the folder %1").arg(config);
        return false;
    }
    QFile file(QDir(config).filePath(QStringLiteral("config.ini")));
    if (file.exists())
        return true;
    // NewOnly: a file made meanwhile by a second start is left as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (file.exists())
            return true;
        *problem = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    if (file.write(example) != example.size() || !file.flush()) {
        *problem = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        file.remove();
        return false;
    }
    return true;
}
