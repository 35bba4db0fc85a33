// The command line: what each option asks for, the menu's working folder made on the
// first start, the example config it gets, and the built program answering --help,
// --version and wrong options without a display.
#include "StationVersion.h"
#include "base/CommandLine.h"
#include "base/UserWorkdir.h"
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the command line at three levels: ParseCommandLine on plain argument lists, the working
// folder's functions in temporary folders, and the built program as a child process. The first two
// run inside the test; the last needs the station binary to be built already, at the path below.
// The example config ties them together: it is written on a first start, loaded into a window, and
// compared byte for byte after the program has run. Tests with files make their own temporary
// folders, so they can run in any order.
const QString kProgram = QStringLiteral(STATION_BINARY_DIR "/station");

// Read from the source tree, so the tests use the file that is packaged and not a copy. It stops
// the whole run on failure, because QVERIFY cannot be used in a function that returns a value.
QByteArray ExampleConfig()
{
    QFile file(QStringLiteral(STATION_SOURCE_DIR "/packaging/example-config.ini"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the example config");
    return file.readAll();
}

// The built station, started with an environment in which no window can be opened:
// no display and a platform plugin that does not exist.
struct Run {
    // -1 stands for no proper exit: not started, timed out or crashed. The rows expect 0, 1 or 2,
    // so it can't pass for one of them.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects its output. Anything that opens a window before
// answering fails here, since Qt aborts when its platform plugin can't be loaded.
Run RunWithoutDisplay(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables go, so neither X11 nor Wayland can be found through them.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    // This has to be set before start(); a running child keeps the environment it was given.
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    // False after 10 s and also when the program could not be started. Both end as an empty Run
    // with the exit code -1.
    if (!process.waitForFinished(10000)) {
        process.kill();
        // Waits for the killed child, so that the QProcess is not destroyed while it still runs.
        process.waitForFinished();
        return {};
    }
    Run run;
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parseHeadless_data();
    void parseHeadless();
    void userWorkdirFollowsXdgDataHome();
    void firstStartMakesTheFolderWithTheExample();
    void laterStartsLeaveTheConfigAlone();
    void folderThatCannotBeMade();
    void exampleConfigHasSettingsAndNoNodes();
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
    void programStaysUpInItsWorkdir_data();
    void programStaysUpInItsWorkdir();
};

// The folder columns are compared only for rows that run; in the others they are just fillers.
void CommandLineTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("workdir");
    QTest::addColumn<bool>("userWorkdir");
    QTest::addColumn<QString>("error");
    using A = CommandLine::Action;
    // Even a list without the program's name must not fail.
    QTest::newRow("nothing") << QStringList{} << int(A::Run) << "" << false << "";
    QTest::newRow("program only") << QStringList{"station"} << int(A::Run) << "" << false << "";
    QTest::newRow("workdir") << QStringList{"station", "--workdir", "/srv/plant"} << int(A::Run) << "/srv/plant"
                             << false << "";
    QTest::newRow("workdir=") << QStringList{"station", "--workdir=/srv/plant"} << int(A::Run) << "/srv/plant" << false
                              << "";
    // What follows --workdir is its value even with a dash in front, so "-style" is a folder here
    // and not an unknown option.
    QTest::newRow("workdir like an option")
        << QStringList{"station", "--workdir", "-style"} << int(A::Run) << "-style" << false << "";
    QTest::newRow("user workdir") << QStringList{"station", "--user-workdir"} << int(A::Run) << "" << true << "";
    QTest::newRow("help") << QStringList{"station", "--help"} << int(A::Help) << "" << false << "";
    QTest::newRow("-h") << QStringList{"station", "-h"} << int(A::Help) << "" << false << "";
    // A request for help is answered even beside other valid options; the folder is not looked at.
    QTest::newRow("help wins") << QStringList{"station", "--workdir", "/x", "--help"} << int(A::Help) << "" << false
                               << "";
    QTest::newRow("version") << QStringList{"station", "--version"} << int(A::Version) << "" << false << "";
    QTest::newRow("-v") << QStringList{"station", "-v"} << int(A::Version) << "" << false << "";
    QTest::newRow("unknown long") << QStringList{"station", "--bogus"} << int(A::Error) << "" << false
                                  << "Unknown option 'bogus'.";
    QTest::newRow("unknown short") << QStringList{"station", "-x"} << int(A::Error) << "" << false
                                   << "Unknown option 'x'.";
    // A single dash with several letters is read as one long name, not as -p -l -a and so on. Qt's
    // own options are therefore refused like any unknown one.
    QTest::newRow("Qt's own option") << QStringList{"station", "-platform", "xcb"} << int(A::Error) << "" << false
                                     << "Unknown option 'platform'.";
    QTest::newRow("argument") << QStringList{"station", "config.ini"} << int(A::Error) << "" << false
                              << "Unexpected argument 'config.ini'.";
    // No value at all and an empty value, in the next row, are two different errors with their own
    // texts.
    QTest::newRow("workdir without folder")
        << QStringList{"station", "--workdir"} << int(A::Error) << "" << false << "Missing value after '--workdir'.";
    QTest::newRow("empty workdir") << QStringList{"station", "--workdir="} << int(A::Error) << "" << false
                                   << "--workdir needs a folder.";
    // A second folder is an error rather than silently replacing the first.
    QTest::newRow("two workdirs") << QStringList{"station", "--workdir", "/a", "--workdir", "/b"} << int(A::Error) << ""
                                  << false << "--workdir given more than once.";
    QTest::newRow("both folders") << QStringList{"station", "--workdir", "/a", "--user-workdir"} << int(A::Error) << ""
                                  << false << "--workdir and --user-workdir exclude each other.";
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, workdir);
    QFETCH(bool, userWorkdir);
    QFETCH(QString, error);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.error, error);
    // A wrong line may have been read halfway, so its folder has no defined value to compare.
    if (line.action == CommandLine::Action::Run) {
        QCOMPARE(line.workdir, workdir);
        QCOMPARE(line.userWorkdir, userWorkdir);
    }
}

// Separate from parse_data, so that the rows there need no column that is nearly always false.
void CommandLineTest::parseHeadless_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QString>("workdir");
    QTest::addColumn<QString>("error");
    QTest::newRow("window") << QStringList{"station"} << false << ""
                            << "";
    // An empty folder with no error means staying in the current one.
    QTest::newRow("alone: the current folder") << QStringList{"station", "--headless"} << true << ""
                                               << "";
    QTest::newRow("with a folder") << QStringList{"station", "--headless", "--workdir", "/var/lib/modbus-station/a"}
                                   << true << "/var/lib/modbus-station/a"
                                   << "";
    QTest::newRow("folder first") << QStringList{"station", "--workdir=/srv/plant", "--headless"} << true
                                  << "/srv/plant"
                                  << "";
    // The "headless" column is not compared in rows with an error, so false is only a filler here.
    QTest::newRow("with the user's folder") << QStringList{"station", "--headless", "--user-workdir"} << false << ""
                                            << "--headless and --user-workdir exclude each other.";
    // It is a plain switch, so even "yes" is refused.
    QTest::newRow("with a value") << QStringList{"station", "--headless=yes"} << false << ""
                                  << "Unexpected value after '--headless'.";
}

void CommandLineTest::parseHeadless()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, headless);
    QFETCH(QString, workdir);
    QFETCH(QString, error);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.error, error);
    // The expected action follows from the error text, so the rows need no column for it.
    QCOMPARE(int(line.action), int(error.isEmpty() ? CommandLine::Action::Run : CommandLine::Action::Error));
    if (error.isEmpty()) {
        QCOMPARE(line.headless, headless);
        QCOMPARE(line.workdir, workdir);
        QVERIFY(!line.userWorkdir);
    }
}

void CommandLineTest::userWorkdirFollowsXdgDataHome()
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // The program's name is appended to the data folder; the folder itself need not exist yet.
    QCOMPARE(UserWorkdir(QStringLiteral("modbus-station")), data.filePath(QStringLiteral("modbus-station")));
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/share/modbus-station");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(UserWorkdir(QStringLiteral("modbus-station")), fallback);
    // The XDG rules allow only absolute paths here, so a relative one counts as not set. Otherwise
    // the folder would depend on where the program was started.
    qputenv("XDG_DATA_HOME", "relative/data");
    QCOMPARE(UserWorkdir(QStringLiteral("modbus-station")), fallback);
    if (!saved.isNull())
        qputenv("XDG_DATA_HOME", saved);
}

void CommandLineTest::firstStartMakesTheFolderWithTheExample()
{
    QTemporaryDir data;
    // "deep" does not exist either, so the parents have to be made too.
    const QString folder = data.filePath(QStringLiteral("deep/modbus-station"));
    QString problem;
    QVERIFY(PrepareUserWorkdir(folder, ExampleConfig(), &problem));
    QVERIFY(problem.isEmpty());
    QFile config(folder + QStringLiteral("/config/config.ini"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    // Compared byte for byte: the example must arrive without changed line ends or encoding.
    QCOMPARE(config.readAll(), ExampleConfig());
    // The station edits this file in place, so it must be the user's to write.
    QVERIFY(config.permissions() & QFileDevice::WriteOwner);
}

void CommandLineTest::laterStartsLeaveTheConfigAlone()
{
    QTemporaryDir data;
    QString problem;
    QVERIFY(PrepareUserWorkdir(data.path(), ExampleConfig(), &problem));
    QFile config(data.filePath(QStringLiteral("config/config.ini")));
    // Stands for a user's edits: the content differs from the example, so an overwrite would show.
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("[form]\ncaption=Plant 4\n");
    // Closed first, so the bytes are on disk before the folder is prepared again.
    config.close();
    // An existing config is still a success, only without writing anything.
    QVERIFY(PrepareUserWorkdir(data.path(), ExampleConfig(), &problem));
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), QByteArray("[form]\ncaption=Plant 4\n"));
}

void CommandLineTest::folderThatCannotBeMade()
{
    QTemporaryDir data;
    // A file where the folder should be.
    QFile blocker(data.filePath(QStringLiteral("modbus-station")));
    // Opening for writing creates the file, and a folder can't be made below a regular file.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString problem;
    QVERIFY(!PrepareUserWorkdir(blocker.fileName(), ExampleConfig(), &problem));
    // The text names the config folder below it, since that is the path which could not be made.
    QCOMPARE(problem, QStringLiteral("cannot make the folder %1/config").arg(blocker.fileName()));
}

// Loads the packaged example into a real window, so a mistake in it is found here and not at a
// user's first start.
void CommandLineTest::exampleConfigHasSettingsAndNoNodes()
{
    StationFixture station;
    // The config has to be there before Start(), whose window is then checked against it.
    station.WriteConfig(ExampleConfig());
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("Modbus monitoring station"));
    QCOMPARE(form.nodeListPanel->nodeList->count(), 0);
    QCOMPARE(form.portPanel->portBox->currentText(), QStringLiteral("ttyUSB0"));
    QCOMPARE(form.portPanel->baudBox->currentText(), QStringLiteral("19200"));
    QCOMPARE(form.portPanel->dataBitsBox->currentText(), QStringLiteral("8"));
    QCOMPARE(form.portPanel->parityBox->currentText(), QStringLiteral("none"));
    QCOMPARE(form.portPanel->stopBitsBox->currentText(), QStringLiteral("1"));
    QCOMPARE(form.serverPanel->serverHostEdit->text(), QStringLiteral("localhost"));
    QCOMPARE(form.serverPanel->serverPortEdit->text(), QStringLiteral("3003"));
    // A first start must not greet the user with an error.
    QVERIFY(station.messages.isEmpty());
}

void CommandLineTest::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const QByteArray version = QByteArray(STATION_PACKAGE_NAME " " STATION_VERSION "\n");
    QTest::newRow("version") << QStringList{"--version"} << 0 << version << QByteArray();
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("usage: station [--workdir DIR | --user-workdir]")
                          << QByteArray();
    // Wrong usage ends with 2, a folder that can't be used with 1, so a script can tell them
    // apart.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray()
                                    << QByteArray("station: Unknown option 'bogus'. (--help lists the options)\n");
    // The folder given is valid, yet the surplus argument alone stops the start.
    QTest::newRow("argument") << QStringList{"--workdir", "/tmp", "extra"} << 2 << QByteArray()
                              << QByteArray("station: Unexpected argument 'extra'. (--help lists the options)\n");
    // The line parses well; the failure comes only when the folder is entered. Unlike
    // --user-workdir, --workdir does not make it.
    QTest::newRow("missing folder") << QStringList{"--workdir", STATION_BINARY_DIR "/no-such-folder"} << 1
                                    << QByteArray()
                                    << QByteArray("station: cannot use " STATION_BINARY_DIR
                                                  "/no-such-folder as the working folder\n");
}

void CommandLineTest::programAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Run run = RunWithoutDisplay(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // The help is checked by its first line; the rest is prose.
    QCOMPARE(run.out.left(out.size()), out);
    // With nothing expected, left(0) above is empty whatever was printed and would always match,
    // so the whole output is checked here.
    if (out.isEmpty())
        QCOMPARE(run.out, QByteArray());
    // Compared in full, so even a stray warning from Qt on the error output fails the row.
    QCOMPARE(run.err, err);
}

void CommandLineTest::programStaysUpInItsWorkdir_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("--workdir") << false;
    QTest::newRow("--user-workdir") << true;
}

// Starts the program for real and checks that it keeps running, works in the chosen folder, leaves
// the config as it was and ends when asked.
void CommandLineTest::programStaysUpInItsWorkdir()
{
    QFETCH(bool, fromMenu);
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    QString workdir = data.path();
    QStringList arguments{QStringLiteral("--workdir"), workdir};
    if (fromMenu) {
        // This folder is not made here: the program has to make it and put the example there
        // itself.
        workdir = data.filePath(QStringLiteral("modbus-station"));
        arguments = {QStringLiteral("--user-workdir")};
    } else {
        // --workdir expects a folder that is ready, so the config is written first. The file is
        // closed at the end of this block, before the program starts.
        QVERIFY(QDir(workdir).mkpath(QStringLiteral("config")));
        QFile config(workdir + QStringLiteral("/config/config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(ExampleConfig());
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Gives the program a window without any screen, so it gets past the point where the runs
    // without a display stop.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Leads --user-workdir to the folder expected above and keeps the test away from the user's
    // real data.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    process.setProcessEnvironment(environment);
    // Started in another folder: the option, not the current folder, decides.
    process.setWorkingDirectory(elsewhere.path());
    // The program's error output appears among the test's own, which helps when it ends too early.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(kProgram, arguments);
    QVERIFY(process.waitForStarted());
    // The history opens in the working folder once the window is up.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(workdir + QStringLiteral("/history/history.sqlite")), 10000);
    // The check is for false: the program must still be running after another 1.5 s. A history
    // file alone would not show that it stays up.
    QVERIFY(!process.waitForFinished(1500));
    QCOMPARE(process.state(), QProcess::Running);
    QFile config(workdir + QStringLiteral("/config/config.ini"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    // Starting must not rewrite the config. In the --user-workdir row this also shows that the
    // example was copied.
    QCOMPARE(config.readAll(), ExampleConfig());
    // A history here would mean the program had stayed in the folder it was started from.
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("history"))));
    // A polite request, SIGTERM on Unix, and the program has 5 s to follow it. The exit code is
    // not checked.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
}

// Needs a full application object, unlike the alarm state and text tests, because one test opens
// the main window in this process.
QTEST_MAIN(CommandLineTest)
#include "CommandLine_test.moc"
