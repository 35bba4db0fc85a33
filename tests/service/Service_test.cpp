// The station as a service, a program of its own: a run against the simulator with the
// log on standard error at the journal's priorities, no Qt Widgets in the process,
// SIGHUP loading the node list again, SIGTERM ending it with the history committed, a
// second station on the same folder refused, and a folder without a config file.
#include "tests/support/SlaveSim.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QString ServiceProgram()
{
    return QStringLiteral(STATION_BINARY_DIR "/station-service");
}

void WriteConfig(const QTemporaryDir& dir, const QByteArray& text)
{
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    QFile file(dir.filePath(QStringLiteral("config/config.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray Config(const QString& port)
{
    return "[form]\ncaption=Service\nport=" + port.toUtf8()
        + "\nrun_node_pause=0\nrun_batch_pause=0\n"
          "[node_info1]\nrun_read_flag=1\nnode_name=Tank\nnode=1\naddres=1\ncommand=3\nalarm_mode=0\n"
          "data_mode=0\nlower_limit=100\nupper_limit=500\n"
          "[node_info2]\nrun_read_flag=1\nnode_name=Boiler\nnode=1\naddres=2\ncommand=3\nalarm_mode=0\n"
          "data_mode=0\nlower_limit=100\nupper_limit=500\n";
}

// Waits until the service's standard error holds `fragment`; all of it so far in `seen`.
bool WaitForError(QProcess& service, QByteArray& seen, const QByteArray& fragment, int ms = 10000)
{
    return QTest::qWaitFor(
        [&] {
            seen += service.readAllStandardError();
            return seen.contains(fragment);
        },
        ms);
}

} // namespace

class ServiceTest : public QObject {
    Q_OBJECT
private slots:
    void runsReloadsAndStops();
    void stopsWhileASlaveIsSilent();
    void withoutConfigFile();
};

void ServiceTest::runsReloadsAndStops()
{
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QTemporaryDir dir;
    WriteConfig(dir, Config(sim.DevicePath()));
    QProcess service;
    service.start(ServiceProgram(), {QStringLiteral("--workdir"), dir.path()});
    QVERIFY(service.waitForStarted());
    QByteArray err;
    // A good read at information priority, an alarm at warning priority.
    QVERIFY2(WaitForError(service, err, "<6>"), err.constData());
    QVERIFY2(WaitForError(service, err, "Tank:250"), err.constData());
    QVERIFY2(WaitForError(service, err, "<4>"), err.constData());
    for (const QByteArray& line : err.split('\n')) {
        if (line.contains("Boiler:600"))
            QVERIFY2(line.startsWith("<4>"), line.constData());
        if (line.contains("Tank:250"))
            QVERIFY2(line.startsWith("<6>"), line.constData());
    }

    // The alarm, in words, at warning priority.
    QVERIFY2(WaitForError(service, err, "Alarm raised: Boiler (high) at 600"), err.constData());
    for (const QByteArray& line : err.split('\n')) {
        if (line.contains("Alarm raised: Boiler"))
            QVERIFY2(line.startsWith("<4>"), line.constData());
    }

    // Never Qt Widgets.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(service.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libQt6Widgets"));

    // A second station on the same folder is refused.
    QProcess second;
    second.start(ServiceProgram(), {QStringLiteral("--workdir"), dir.path()});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(second.readAllStandardError().contains(
                 QStringLiteral("used by another station (process %1)").arg(service.processId()).toUtf8()),
             "no refusal");

    // SIGHUP: the node list again, between visits.
    QByteArray config = Config(sim.DevicePath());
    config.replace("node_name=Tank", "node_name=Tank level");
    WriteConfig(dir, config);
    ::kill(pid_t(service.processId()), SIGHUP);
    QVERIFY2(WaitForError(service, err, "Reload: 2 nodes from"), err.constData());
    QVERIFY2(WaitForError(service, err, "Tank level:250"), err.constData());
    // A file that is no longer the station's keeps the list the run has.
    WriteConfig(dir, "[form]\nport=" + sim.DevicePath().toUtf8() + "\n");
    ::kill(pid_t(service.processId()), SIGHUP);
    QVERIFY2(WaitForError(service, err, "has no caption in [form]; the node list stays as it was"), err.constData());
    const qsizetype kept = err.size();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     err += service.readAllStandardError();
                     return err.indexOf("Tank level:250", kept) > 0;
                 },
                 10000),
             err.constData());
    QCOMPARE(err.count("Reload: "), 2);

    // SIGTERM: the visit in flight ends, the history is committed, exit 0.
    ::kill(pid_t(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(5000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("service"));
        db.setDatabaseName(dir.filePath(QStringLiteral("history/history.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("select count(*) from reads")));
        QVERIFY(query.next());
        QVERIFY2(query.value(0).toInt() >= 3, qPrintable(query.value(0).toString()));
        // Plain SQL reads the log back, the lines of reads included, as it was written.
        QVERIFY(query.exec(QStringLiteral("select text from log_lines")));
        QStringList texts;
        while (query.next())
            texts.append(query.value(0).toString());
        QVERIFY2(!texts.filter(QStringLiteral("Tank level:250")).isEmpty(), qPrintable(texts.join('|')));
        QVERIFY(!texts.filter(QStringLiteral("Reload: 2 nodes from")).isEmpty());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("service"));
}

void ServiceTest::stopsWhileASlaveIsSilent()
{
    SlaveSim sim(QStringLiteral("slave 1 holding 1 = 250 600\n"));
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QTemporaryDir dir;
    QByteArray config = Config(sim.DevicePath());
    config.replace("port=", "response_timeout=2000\nport=");
    WriteConfig(dir, config);
    QProcess service;
    service.start(ServiceProgram(), {QStringLiteral("--workdir"), dir.path()});
    QVERIFY(service.waitForStarted());
    QByteArray err;
    QVERIFY2(WaitForError(service, err, "Tank:250"), err.constData());
    // The slave goes silent: a visit now waits out the 2 s time-out.
    QVERIFY(sim.SetFault(QStringLiteral("noreply")));
    QTest::qWait(700);
    ::kill(pid_t(service.processId()), SIGTERM);
    // The visit in flight ends (its time-out), is recorded, and the station exits.
    QVERIFY(service.waitForFinished(2000 + 2000 + 1000));
    QCOMPARE(service.exitCode(), 0);
    err += service.readAllStandardError();
    QVERIFY2(err.contains("Read Failed"), err.constData());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("silent"));
    {
        db.setDatabaseName(dir.filePath(QStringLiteral("history/history.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The failed read of the visit in flight is there, with its reason.
        QVERIFY(query.exec(QStringLiteral("select text from log_lines")));
        QStringList texts;
        while (query.next())
            texts.append(query.value(0).toString());
        QVERIFY2(!texts.filter(QStringLiteral("Read Failed")).isEmpty(), qPrintable(texts.join('|')));
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("silent"));
}

void ServiceTest::withoutConfigFile()
{
    QTemporaryDir dir;
    QProcess service;
    service.start(ServiceProgram(), {QStringLiteral("--workdir"), dir.path()});
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 1);
    const QByteArray err = service.readAllStandardError();
    QVERIFY2(err.startsWith("<3>"), err.constData());
    QVERIFY2(err.contains(QDir(dir.path()).filePath(QStringLiteral("config/config.ini")).toUtf8()), err.constData());
}

QTEST_GUILESS_MAIN(ServiceTest)
#include "Service_test.moc"
