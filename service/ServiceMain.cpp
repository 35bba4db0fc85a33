// The station without a window: `modbus-station --headless [--workdir DIR]`, or this
// program itself. The same Station as at the window, started unattended: it opens the
// stored port, chooses "Local read" and runs. The log goes to standard error for the
// journal; what would be a message box is a log line. SIGTERM and SIGINT end the run,
// let the visit in flight finish and commit the history; SIGHUP loads the node list
// again between visits. Every alarm transition is logged. Never loads Qt Widgets.
#include "StationVersion.h"
#include "alarms/AlarmText.h"
#include "base/CommandLine.h"
#include "config/IniFile.h"
#include "history/HistoryStore.h"
#include "service/JournalLine.h"
#include "service/SignalWatcher.h"
#include "service/SystemdNotify.h"
#include "service/WorkdirLock.h"
#include "station/Station.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

int Fail(const QString& text, int status)
{
    // One line at error priority, as the journal reads it.
    std::fputs(JournalLine(text, QColor(0x80, 0x00, 0x00)).constData(), stderr);
    std::fflush(stderr);
    return status;
}

QString ServiceHelpText(const QString& program)
{
    return QStringLiteral(R"(usage: %1 [--workdir DIR]

The monitoring station without its window, as a service: in its working folder (the
current folder unless --workdir names another) it reads config/config.ini, opens the
stored port, chooses "Local read" and runs, as autostart=1 makes the window do. The
event log goes to standard error, one line per entry with its syslog priority (<3>
failures, <4> alarms, <6> the rest); the history, MQTT and the statistics work as at
the window. SIGHUP reads the node list again between visits; SIGTERM and SIGINT let
the visit in flight end, write the history and exit. One station per working folder.

  --workdir DIR   use DIR as the working folder (it must exist)
  -h, --help      show this help and exit
  -v, --version   show the version and exit

Exit status: 0 when stopped, 1 when the working folder cannot be used, holds no
config/config.ini or another station uses it, 2 for a command line that cannot be used.
)")
        .arg(program);
}

// Runs `then` once the line has no job in flight or waiting.
void WhenLineIdle(Station& station, QObject* context, std::function<void()> then)
{
    if (station.LineIdle()) {
        then();
        return;
    }
    auto* connection = new QMetaObject::Connection;
    *connection = QObject::connect(&station.Line(), &LineThread::JobDone, context, [&station, connection, then] {
        if (!station.LineIdle())
            return;
        QObject::disconnect(*connection);
        delete connection;
        then();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("modbus-station-service"))).fileName();
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help: std::fputs(qPrintable(ServiceHelpText(program)), stdout); return 0;
    case CommandLine::Action::Version: std::printf("%s %s\n", STATION_PACKAGE_NAME, STATION_VERSION); return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s (--help lists the options)\n", qPrintable(program), qPrintable(line.error));
        return kUsageExitStatus;
    case CommandLine::Action::Run: break;
    }
    if (line.userWorkdir)
        return Fail(QStringLiteral("--user-workdir is for the window; the service takes --workdir"), kUsageExitStatus);

    const QString workdir = line.workdir.isEmpty() ? QDir::currentPath() : line.workdir;
    if (!QFileInfo(workdir).isDir() || !QDir::setCurrent(workdir))
        return Fail(QStringLiteral("cannot use %1 as the working folder").arg(workdir), 1);
    const QString config = QDir::current().filePath(QStringLiteral("config/config.ini"));
    if (!QFileInfo::exists(config))
        return Fail(QStringLiteral("No configuration file: %1 was not found").arg(config), 1);

    WorkdirLock lock;
    QString problem;
    if (!lock.Take(QDir::currentPath(), &problem))
        return Fail(QDir::currentPath() + QStringLiteral(": ") + problem, 1);

    int qtArgc = 1;
    char fallbackName[] = "modbus-station-service";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QCoreApplication application(qtArgc, qtArgv);

    JournalLog journal;
    Station station;
    // No tell: what would be a box goes to the log as a maroon line.
    station.Log().AddView([&journal](const QString& text, const QColor& colour) { journal.Line(text, colour); });

    // Every alarm transition is a line of the service's log, at its priority.
    QObject::connect(&station, &Station::AlarmTransitions, &application,
                     [&station](const QString& section, bool communication, const std::vector<AlarmTransition>& made) {
                         const Station::NodeAlarms* alarms = station.Alarms(section);
                         const int node = int(station.Sections().indexOf(section));
                         if (!alarms || node < 1)
                             return;
                         for (const AlarmTransition& transition : made) {
                             const AlarmLine line = TransitionLine(station.Nodes()[size_t(node)].node_name,
                                                                   communication, alarms->keys.rules.priority,
                                                                   transition, alarms->failingSince, alarms->failure);
                             station.Log().Entry(station.clock.Stamp(StampForm::Failed), line.text, line.colour);
                         }
                     });

    SignalWatcher watcher;
    bool stopping = false;
    QObject::connect(&watcher, &SignalWatcher::Terminate, &application, [&](int) {
        if (stopping)
            return;
        stopping = true;
        SystemdNotify::Stopping();
        station.StopRun();
        station.AutoStartRetry().stop();
        // The visit in flight ends and is recorded; then everything goes to the disk.
        WhenLineIdle(station, &application, [&] {
            station.CommitHistory();
            station.History().Sync();
            journal.Flush();
            application.quit();
        });
    });
    QObject::connect(&watcher, &SignalWatcher::Reload, &application, [&] {
        if (stopping)
            return;
        SystemdNotify::Reloading();
        // Between visits: the run sees the new table at its next tick.
        WhenLineIdle(station, &application, [&] {
            const QString path = station.ConfigPath();
            // A file that is not the station's (gone, unreadable, no caption) keeps the
            // list the run has.
            const QString broken = !QFileInfo::exists(path) ? QStringLiteral("was not found")
                : !QFileInfo(path).isReadable()             ? QStringLiteral("could not be read")
                : IniFile(path).ReadString(QStringLiteral("form"), QStringLiteral("caption"), QString()).isEmpty()
                ? QStringLiteral("has no caption in [form]")
                : QString();
            if (!broken.isEmpty()) {
                station.Log().Reason(QStringLiteral("Reload: %1 %2; the node list stays as it was").arg(path, broken));
            } else {
                station.LoadConfig(path);
                station.Log().Plain(QStringLiteral("Reload: %1 nodes from %2").arg(station.NodeCount()).arg(path));
            }
            SystemdNotify::Ready();
        });
    });

    station.Start(QDir::currentPath());
    station.AutoStart(true);
    QTimer watchdog;
    SystemdNotify::StartWatchdog(watchdog);
    SystemdNotify::Status(QStringLiteral("%1 nodes from %2").arg(station.NodeCount()).arg(station.ConfigPath()));
    SystemdNotify::Ready();
    const int status = application.exec();
    journal.Flush();
    return status;
}
