// One station per working folder: the lock taken and its file holding the holder's
// process id; a second try refused with that id, from another process (this test
// program started again as the holder) and from the same one; the lock free again when
// the holder lets go, exits or is killed.
#include "service/WorkdirLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// The holder: takes the lock of `workdir`, says "held", and keeps it until its standard
// input ends.
int Hold(const char* workdir)
{
    WorkdirLock lock;
    QString problem;
    if (!lock.Take(QFile::decodeName(workdir), &problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

// This program again, as the holder of `workdir`'s lock; true once it holds it.
bool StartHolder(QProcess& holder, const QString& workdir)
{
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), workdir});
    if (!holder.waitForStarted())
        return false;
    while (!holder.canReadLine()) {
        if (!holder.waitForReadyRead(30000))
            return false;
    }
    return holder.readLine() == "held\n";
}

} // namespace

class WorkdirLockTest : public QObject {
    Q_OBJECT
private slots:
    void takenWithTheProcessId();
    void secondInTheSameProcess();
    void heldByAnotherProcess();
    void freeAfterTheHolderExits();
    void freeAfterTheHolderIsKilled();
    void releaseEmptiesTheFile();
    void otherFoldersAreFree();
    void folderThatIsNotThere();
};

void WorkdirLockTest::takenWithTheProcessId()
{
    QTemporaryDir workdir;
    WorkdirLock lock;
    QString problem;
    QVERIFY(lock.Take(workdir.path(), &problem));
    QVERIFY(problem.isEmpty());
    QVERIFY(lock.Held());
    QCOMPARE(WorkdirLock::FilePath(workdir.path()), workdir.filePath(QStringLiteral(".station.lock")));
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), QByteArray::number(::getpid()) + '\n');
    // Taking it again is no second lock.
    QVERIFY(lock.Take(workdir.path(), &problem));
}

void WorkdirLockTest::secondInTheSameProcess()
{
    QTemporaryDir workdir;
    WorkdirLock first;
    WorkdirLock second;
    QString problem;
    QVERIFY(first.Take(workdir.path(), &problem));
    QVERIFY(!second.Take(workdir.path(), &problem));
    QVERIFY(!second.Held());
    QCOMPARE(problem, QStringLiteral("used by another station (process %1)").arg(::getpid()));
    // The one refused left the holder's id alone.
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), QByteArray::number(::getpid()) + '\n');
}

void WorkdirLockTest::heldByAnotherProcess()
{
    QTemporaryDir workdir;
    QProcess holder;
    QVERIFY(StartHolder(holder, workdir.path()));
    WorkdirLock lock;
    QString problem;
    QVERIFY(!lock.Take(workdir.path(), &problem));
    QCOMPARE(problem, QStringLiteral("used by another station (process %1)").arg(holder.processId()));
    QVERIFY(!lock.Held());
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(holder.exitCode(), 0);
}

void WorkdirLockTest::freeAfterTheHolderExits()
{
    QTemporaryDir workdir;
    QProcess holder;
    QVERIFY(StartHolder(holder, workdir.path()));
    QString problem;
    QVERIFY(!WorkdirLock().Take(workdir.path(), &problem));
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
    WorkdirLock lock;
    QVERIFY(lock.Take(workdir.path(), &problem));
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), QByteArray::number(::getpid()) + '\n');
}

void WorkdirLockTest::freeAfterTheHolderIsKilled()
{
    QTemporaryDir workdir;
    QProcess holder;
    QVERIFY(StartHolder(holder, workdir.path()));
    const QByteArray holderId = QByteArray::number(holder.processId()) + '\n';
    // Killed, it cannot clean up: the kernel releases the lock, its id stays in the file.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), holderId);
    WorkdirLock lock;
    QString problem;
    QVERIFY(lock.Take(workdir.path(), &problem));
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), QByteArray::number(::getpid()) + '\n');
}

void WorkdirLockTest::releaseEmptiesTheFile()
{
    QTemporaryDir workdir;
    WorkdirLock first;
    QString problem;
    QVERIFY(first.Take(workdir.path(), &problem));
    first.Release();
    QVERIFY(!first.Held());
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), QByteArray());
    first.Release();
    // Released when it goes out of scope as well, as at the station's exit.
    std::optional<WorkdirLock> second(std::in_place);
    QVERIFY(second->Take(workdir.path(), &problem));
    QVERIFY(!WorkdirLock().Take(workdir.path(), &problem));
    second.reset();
    QCOMPARE(Contents(WorkdirLock::FilePath(workdir.path())), QByteArray());
    QVERIFY(WorkdirLock().Take(workdir.path(), &problem));
}

void WorkdirLockTest::otherFoldersAreFree()
{
    QTemporaryDir one;
    QTemporaryDir two;
    WorkdirLock first;
    WorkdirLock second;
    QString problem;
    QVERIFY(first.Take(one.path(), &problem));
    QVERIFY(second.Take(two.path(), &problem));
}

void WorkdirLockTest::folderThatIsNotThere()
{
    QTemporaryDir workdir;
    const QString missing = workdir.filePath(QStringLiteral("no-such-folder"));
    WorkdirLock lock;
    QString problem;
    QVERIFY(!lock.Take(missing, &problem));
    QVERIFY(!lock.Held());
    QVERIFY2(problem.startsWith(QStringLiteral("cannot open the lock file %1/.station.lock: ").arg(missing)),
             qPrintable(problem));
}

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0)
        return Hold(argv[2]);
    QCoreApplication application(argc, argv);
    WorkdirLockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WorkdirLock_test.moc"
