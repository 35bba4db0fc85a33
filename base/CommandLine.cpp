/*
 * Turns the argument list into a CommandLine, and builds the text shown for --help. The checks run
 * in a fixed order and the first that applies settles the result: parser errors, stray arguments,
 * help, version, then the rules on folders and headless. Nothing is printed and the process is not
 * ended here; the outcome travels back in the action field, which stays Run when no check applies.
 */
#include "base/CommandLine.h"

#include <QCommandLineParser>

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Long options only with two dashes, so that "-workdir" is not taken for eight short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    // The value name DIR is what makes this option take a value; without it --workdir would be a
    // plain flag.
    const QCommandLineOption workdir(QStringLiteral("workdir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption userWorkdir(QStringLiteral("user-workdir"), QString());
    const QCommandLineOption headless(QStringLiteral("headless"), QString());
    parser.addOptions({help, version, workdir, userWorkdir, headless});

    CommandLine line;
    // Returns a copy of line with whatever was filled in so far: after "--headless --user-workdir"
    // userWorkdir is already true, so action must be looked at before the other fields.
    const auto fail = [&line](const QString& error) {
        line.action = CommandLine::Action::Error;
        line.error = error;
        return line;
    };
    // The parser takes the first argument for the program's name, so it must be there.
    if (!parser.parse(arguments.isEmpty() ? QStringList{QString()} : arguments))
        return fail(parser.errorText());
    // Tested ahead of help, so "--help extra" is an error and not a request for help.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    // value() yields the last of several values, so "--workdir a --workdir b" would quietly mean
    // b.
    if (parser.values(workdir).size() > 1)
        return fail(QStringLiteral("--workdir given more than once."));
    if (parser.isSet(workdir) && parser.isSet(userWorkdir))
        return fail(QStringLiteral("--workdir and --user-workdir exclude each other."));
    line.workdir = parser.value(workdir);
    // An empty workdir stands for the current folder, so "--workdir=" must be told apart from an
    // absent option by isSet.
    if (parser.isSet(workdir) && line.workdir.isEmpty())
        return fail(QStringLiteral("--workdir needs a folder."));
    line.userWorkdir = parser.isSet(userWorkdir);
    // The user's data folder is the desktop's; a service is given its folder.
    if (parser.isSet(headless) && line.userWorkdir)
        return fail(QStringLiteral("--headless and --user-workdir exclude each other."));
    line.headless = parser.isSet(headless);
    return line;
}

QString HelpText(const QString& program, const QString& dataFolder)
{
    // Both places of %1 take the program's name. The two-argument arg() fills in one pass, so a
    // "%2" inside the name stays as it is.
    return QStringLiteral(R"(usage: %1 [--workdir DIR | --user-workdir]
       %1 --headless [--workdir DIR]

A monitoring station for field devices on a Modbus RTU serial line: it polls the
nodes listed in its config file, judges each value against its alarm rule, keeps a
coloured event log and a history of every read, and can forward readings to a server.

The station works in one folder, its working folder: it reads and edits
config/config.ini there and keeps its history in history/history.sqlite. That folder
is the current folder unless an option names another.

  --workdir DIR   use DIR as the working folder (it must exist)
  --user-workdir  use the station's own folder in the user's data folder,
                  %2,
                  made on the first start with a commented example
                  config/config.ini (no nodes yet); the desktop menu starts
                  the station this way
  --headless      run without a window, as a service: the run starts at once
                  as autostart=1 would start it, the log goes to standard
                  error, SIGHUP reads the config again, SIGTERM stops
  -h, --help      show this help and exit
  -v, --version   show the version and exit

Exit status: 0 when the window is closed or the service stopped, 1 when the working
folder cannot be used (or another station uses it), 2 for a command line that cannot
be used.
)")
        .arg(program, dataFolder);
}
