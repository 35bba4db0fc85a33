// The service's unit agrees with the station: its command line is one the station takes
// (headless, in the instance's state folder), reload and stop send the signals the
// station watches, and systemd-analyze accepts it with the built program in its place
// (skipped where systemd-analyze is not installed).
#include "base/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUnit = QStringLiteral(STATION_SOURCE_DIR "/packaging/modbus-station@.service");

QString UnitText()
{
    QFile file(kUnit);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the unit");
    return QString::fromUtf8(file.readAll());
}

// The value of `key` in the unit; empty when it is not set.
QString Value(const QString& key)
{
    const QStringList lines = UnitText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

} // namespace

class UnitTest : public QObject {
    Q_OBJECT
private slots:
    void commandLineIsTheStationsOwn();
    void signalsAreTheWatchedOnes();
    void oneFolderPerInstance();
    void systemdAcceptsIt();
};

void UnitTest::commandLineIsTheStationsOwn()
{
    const QStringList exec = Value(QStringLiteral("ExecStart")).split(QLatin1Char(' '));
    QCOMPARE(exec.value(0), QStringLiteral("/usr/bin/modbus-station"));
    const CommandLine line = ParseCommandLine(exec);
    QCOMPARE(int(line.action), int(CommandLine::Action::Run));
    QVERIFY(line.headless);
    QCOMPARE(line.workdir, QStringLiteral("/var/lib/modbus-station/%i"));
}

void UnitTest::signalsAreTheWatchedOnes()
{
    QCOMPARE(Value(QStringLiteral("ExecReload")), QStringLiteral("/bin/kill -HUP $MAINPID"));
    QCOMPARE(Value(QStringLiteral("KillSignal")), QStringLiteral("SIGTERM"));
    QCOMPARE(Value(QStringLiteral("Type")), QStringLiteral("notify"));
    QCOMPARE(Value(QStringLiteral("NotifyAccess")), QStringLiteral("main"));
}

void UnitTest::oneFolderPerInstance()
{
    QCOMPARE(Value(QStringLiteral("StateDirectory")), QStringLiteral("modbus-station/%i"));
    QCOMPARE(Value(QStringLiteral("WorkingDirectory")), QStringLiteral("/var/lib/modbus-station/%i"));
    QCOMPARE(Value(QStringLiteral("SupplementaryGroups")), QStringLiteral("dialout"));
    // A device list would shut the serial ports out.
    QCOMPARE(Value(QStringLiteral("PrivateDevices")), QString());
}

void UnitTest::systemdAcceptsIt()
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    // The unit as installed, but with the built program: systemd-analyze wants it there.
    QTemporaryDir folder;
    QString text = UnitText();
    text.replace(QStringLiteral("ExecStart=/usr/bin/modbus-station "),
                 QStringLiteral("ExecStart=" STATION_BINARY_DIR "/station "));
    QFile unit(folder.filePath(QStringLiteral("modbus-station@.service")));
    QVERIFY(unit.open(QIODevice::WriteOnly));
    unit.write(text.toUtf8());
    unit.close();
    // Documentation= names the station's man page, looked up by man.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("man/man1")));
    QVERIFY(QFile::copy(QStringLiteral(STATION_SOURCE_DIR "/packaging/modbus-station.1"),
                        folder.filePath(QStringLiteral("man/man1/modbus-station.1"))));
    QProcess verify;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANPATH"), folder.filePath(QStringLiteral("man")));
    verify.setProcessEnvironment(environment);
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {QStringLiteral("verify"), unit.fileName()});
    QVERIFY(verify.waitForFinished(60000));
    const QByteArray said = verify.readAll();
    QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0, said.constData());
    QVERIFY2(said.isEmpty(), said.constData());
}

QTEST_GUILESS_MAIN(UnitTest)
#include "Unit_test.moc"
