#pragma once
// The station's command line, read before any window or application object exists, so
// that --help, --version and a wrong option work without a display.
#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The working folder asked for with --workdir; empty: the current folder.
    QString workdir;
    // --user-workdir: the station's folder in the user's data folder, as the menu starts it.
    bool userWorkdir = false;
    // --headless: no window, the station as a service (in `workdir`, or the current folder).
    bool headless = false;
    // For Error: what was wrong, one line without the program's name.
    QString error;
};

// Exit status for a command line that cannot be used.
constexpr int kUsageExitStatus = 2;

// arguments as main receives them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// The text of --help; program is the name the station was started by.
QString HelpText(const QString& program, const QString& dataFolder);
