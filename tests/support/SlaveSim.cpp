/*
 * Runs the simulator as a child process and talks to it in two ways: commands and answers pass
 * through its standard input and output, while the requests it served come from a log file. The
 * constructor blocks until the process reports ready. Both streams are cut into lines through
 * buffers that keep an unfinished tail for the next read.
 */
#include "tests/support/SlaveSim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

QString SimulatorProgram()
{
    const QString fromEnv = qEnvironmentVariable("STATION_SLAVE");
    return fromEnv.isEmpty() ? QStringLiteral(STATION_BINARY_DIR "/station-slave") : fromEnv;
}

// An "ok" followed by data does not match, so TcpConnections tests for that form itself.
bool IsAnswer(const QString& line)
{
    return line == QLatin1String("ok") || line.startsWith(QLatin1String("error"));
}

} // namespace

SlaveSim::SlaveSim(const QString& mapText, const QStringList& extraArgs, int portDigit)
    : dir_(QDir::tempPath() + QStringLiteral("/slavesim-XXXXXX"))
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString unique = QFileInfo(dir_.path()).fileName().section('-', -1);
    devicePath_ = dir_.filePath(QStringLiteral("ttySIM_%1_%2").arg(unique).arg(portDigit));
    const QString mapPath = dir_.filePath(QStringLiteral("map.txt"));
    QFile map(mapPath);
    if (!map.open(QIODevice::WriteOnly) || map.write(mapText.toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write the map file");
        return;
    }
    // Closing flushes the text, so that the simulator, a separate process, finds the whole map.
    map.close();

    process_.setReadChannel(QProcess::StandardOutput);
    // Error output passes through to the test's own, which leaves only standard output for
    // ReadLine.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    logPath_ = dir_.filePath(QStringLiteral("requests.log"));
    process_.start(SimulatorProgram(),
                   QStringList{"--link", devicePath_, "--map", mapPath, "--log", logPath_} + extraArgs);
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(SimulatorProgram(), process_.errorString());
        return;
    }
    // With --tcp a second line names the address served.
    const bool tcp = extraArgs.contains(QStringLiteral("--tcp"));
    QString line;
    // The 10 seconds apply to each line, not to the whole start.
    while (ReadLine(line, 10000)) {
        if (line.startsWith(QLatin1String("ready tcp://"))) {
            tcpPort_ = line.mid(6);
        } else if (!line.startsWith(QLatin1String("ready "))) {
            continue;
        }
        if (!tcp || !tcpPort_.isEmpty()) {
            ready_ = true;
            return;
        }
    }
    error_ = QStringLiteral("the simulator did not get ready");
}

SlaveSim::~SlaveSim()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The end of its input tells the simulator to stop and remove its link.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Bytes after the newline stay in pending_ for the next call. The buffer is searched before the
// process state and the deadline are tested, so lines already received are still delivered after
// the process has ended.
bool SlaveSim::ReadLine(QString& line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pending_ += process_.readAllStandardOutput();
        const qsizetype eol = pending_.indexOf('\n');
        if (eol >= 0) {
            line = QString::fromUtf8(pending_.left(eol)).trimmed();
            pending_.remove(0, eol + 1);
            return true;
        }
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// The first answer line read after the write is taken as the reply; other lines before it are
// skipped.
QString SlaveSim::Command(const QString& line)
{
    if (!ready_ || process_.state() != QProcess::Running)
        return QStringLiteral("the simulator is not running");
    process_.write((line + '\n').toUtf8());
    QString answer;
    while (ReadLine(answer, 10000)) {
        if (IsAnswer(answer))
            return answer == QLatin1String("ok") ? QString() : answer;
    }
    return QStringLiteral("no answer to '%1'").arg(line);
}

QString SlaveSim::TcpConnections()
{
    if (!ready_ || process_.state() != QProcess::Running)
        return {};
    process_.write("connections\n");
    QString answer;
    while (ReadLine(answer, 10000)) {
        // Success carries data here: "ok accepted=2 open=1" gives "accepted=2 open=1".
        if (answer.startsWith(QLatin1String("ok ")))
            return answer.mid(3);
        if (IsAnswer(answer))
            return {};
    }
    return {};
}

bool SlaveSim::Push(const QByteArray& bytes)
{
    // The bytes 01 0A go out as "push 01 0a", so a newline byte in the data cannot end the command
    // line.
    return Command(QStringLiteral("push ") + QString::fromLatin1(bytes.toHex(' '))).isEmpty();
}

// Resumes at byte logRead_, which counts everything taken, unfinished lines included. If the file
// holds "a\nb", the first call logs "a" and keeps "b"; when "c\n" follows, the next call logs
// "bc".
void SlaveSim::ReadLogFile()
{
    QFile file(logPath_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(logRead_))
        return;
    const QByteArray data = file.readAll();
    logRead_ += data.size();
    logPending_ += data;
    for (qsizetype eol; (eol = logPending_.indexOf('\n')) >= 0;) {
        log_ << QString::fromUtf8(logPending_.left(eol));
        logPending_.remove(0, eol + 1);
    }
}

QStringList SlaveSim::Log()
{
    // The simulator writes a request's log line before it reads the next command.
    Command(QStringLiteral("ping"));
    ReadLogFile();
    return log_;
}

QStringList SlaveSim::Requests()
{
    QStringList requests;
    for (const QString& line : Log()) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() >= 3 && words[1].startsWith(QLatin1String("fn=")))
            requests.append(words[1] + QLatin1Char(' ') + words[2]);
    }
    // Lines that are not requests are forgotten too, so a test that needs them must call Log
    // first.
    ClearLog();
    return requests;
}

// Searches all kept lines, so one logged before the call counts at once.
bool SlaveSim::WaitForLog(const QString& fragment, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ReadLogFile();
        for (const QString& l : log_)
            if (l.contains(fragment))
                return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

void SlaveSim::Kill()
{
    process_.kill();
    process_.waitForFinished(5000);
    ready_ = false;
    // The device node goes with the device. A link left behind would point at a
    // terminal number that the system hands out again, perhaps to another test's line.
    QFile::remove(devicePath_);
}
