#include "StationVersion.h"
#include "base/CommandLine.h"
#include "base/UserWorkdir.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Fail(const QString& program, const QString& text, int status)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(text));
    return status;
}

// The example config the menu's first start puts into the user's working folder.
QByteArray ExampleConfig()
{
    QFile example(QStringLiteral(":/example-config.ini"));
    return example.open(QIODevice::ReadOnly) ? example.readAll() : QByteArray();
}

// The service program beside this one: modbus-station-service for modbus-station, as
// installed; station-service for station, as built.
QString ServiceProgram(const QString& program)
{
    return (program == QLatin1String("station") ? QStringLiteral("station") : QStringLiteral(STATION_PACKAGE_NAME))
        + QStringLiteral("-service");
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString program = QFileInfo(arguments.value(0, QStringLiteral(STATION_PACKAGE_NAME))).fileName();

    // Read before any application object exists: help, version and errors need no display.
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(HelpText(program, UserWorkdir(QStringLiteral(STATION_PACKAGE_NAME)))), stdout);
        return 0;
    case CommandLine::Action::Version: std::printf("%s %s\n", STATION_PACKAGE_NAME, STATION_VERSION); return 0;
    case CommandLine::Action::Error:
        return Fail(program, line.error + QStringLiteral(" (--help lists the options)"), kUsageExitStatus);
    case CommandLine::Action::Run: break;
    }
    if (line.headless) {
        // The service is a program of its own that never loads Qt Widgets: this process
        // becomes it, under the same process id, so systemd sees the same main process.
        const std::string self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
        const std::string service = (QFileInfo(QString::fromStdString(self)).absolutePath() + QStringLiteral("/")
                                     + ServiceProgram(program))
                                        .toStdString();
        std::vector<char*> serviceArgv{const_cast<char*>(service.c_str())};
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--headless") != 0)
                serviceArgv.push_back(argv[i]);
        }
        serviceArgv.push_back(nullptr);
        execv(service.c_str(), serviceArgv.data());
        return Fail(program,
                    QStringLiteral("cannot start %1: %2")
                        .arg(QString::fromStdString(service), QString::fromLocal8Bit(std::strerror(errno))),
                    1);
    }

    QString workdir = line.workdir;
    if (line.userWorkdir) {
        workdir = UserWorkdir(QStringLiteral(STATION_PACKAGE_NAME));
        QString problem;
        if (!PrepareUserWorkdir(workdir, ExampleConfig(), &problem))
            return Fail(program, problem, 1);
    }
    // The window finds its config file and history under the current folder.
    if (!workdir.isEmpty() && (!QFileInfo(workdir).isDir() || !QDir::setCurrent(workdir)))
        return Fail(program, QStringLiteral("cannot use %1 as the working folder").arg(workdir), 1);

    // Qt sees only the program's name: a folder named like one of Qt's own options
    // (-style, -platform) must not reach its parser.
    int qtArgc = 1;
    char fallbackName[] = STATION_PACKAGE_NAME;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QApplication application(qtArgc, qtArgv);
    MainWindow form;
    form.show();
    return application.exec();
}
