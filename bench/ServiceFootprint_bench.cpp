// The service against the window, on the same config of 10 nodes with autostart=1 and
// both pauses 0, each against its own slave simulator on a pseudo-terminal: the time
// from the program's start to its first request on the line, the mean and worst gap
// between requests over 40 of them (the run's tick: 300 ms; with tick_ms=0 as fast as
// the line answers), the resident memory then
// (now and at its peak), whether Qt Widgets or Charts are mapped, and for the service
// the time from SIGTERM to its exit. A small timing program: run it by hand.
#include "bench/SimulatorLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

constexpr int Nodes = 10;
constexpr int Requests = 40;

QByteArray Config(const QString& device, const QByteArray& extra)
{
    QByteArray text = "[form]\ncaption=Footprint\nport=" + device.toUtf8()
        + "\nautostart=1\nrun_node_pause=0\nrun_batch_pause=0\nrun_hours=0\n" + extra;
    for (int k = 1; k <= Nodes; ++k)
        text += "[node_info" + QByteArray::number(k) + "]\nrun_read_flag=1\nnode_name=N" + QByteArray::number(k)
            + "\nnode=1\naddres=" + QByteArray::number(k)
            + "\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=0\nupper_limit=500\n";
    return text;
}

qint64 StatusKb(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool Maps(qint64 pid, const char* library)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

struct Figures {
    double firstRequestMs = -1;
    double meanGapMs = -1;
    double worstGapMs = -1;
    qint64 rssKb = -1;
    qint64 peakKb = -1;
    bool widgets = false;
    bool charts = false;
    double exitMs = -1;
};

bool Measure(const QString& program, const QStringList& arguments, bool window, const QByteArray& extra,
             Figures& figures)
{
    QTemporaryDir work;
    SimulatorLine sim;
    const QString log = work.filePath(QStringLiteral("requests.log"));
    if (!sim.Start(QStringLiteral("ttySIM1"), {QStringLiteral("--log"), log}))
        return false;
    QDir(work.path()).mkpath(QStringLiteral("config"));
    QFile config(work.filePath(QStringLiteral("config/config.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(Config(sim.Device(), extra));
    config.close();

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (window)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    station.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    station.start(program, arguments + QStringList{QStringLiteral("--workdir"), work.path()});
    if (!station.waitForStarted(10000))
        return false;
    // The requests as the simulator logs them, one line each, stamped as they appear.
    std::vector<double> arrivals;
    QFile requests(log);
    qint64 seen = 0;
    while (int(arrivals.size()) < Requests + 1 && clock.elapsed() < 60000) {
        if (!requests.isOpen())
            requests.open(QIODevice::ReadOnly);
        if (requests.isOpen()) {
            requests.seek(seen);
            const QByteArray more = requests.readAll();
            seen += more.size();
            for (int k = 0; k < more.count('\n'); ++k)
                arrivals.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        QThread::usleep(500);
    }
    if (int(arrivals.size()) < Requests + 1)
        return false;
    figures.firstRequestMs = arrivals.front();
    double sum = 0, worst = 0;
    for (int k = 1; k <= Requests; ++k) {
        const double gap = arrivals[size_t(k)] - arrivals[size_t(k - 1)];
        sum += gap;
        worst = std::max(worst, gap);
    }
    figures.meanGapMs = sum / Requests;
    figures.worstGapMs = worst;
    figures.rssKb = StatusKb(station.processId(), "VmRSS:");
    figures.peakKb = StatusKb(station.processId(), "VmHWM:");
    figures.widgets = Maps(station.processId(), "libQt6Widgets");
    figures.charts = Maps(station.processId(), "libQt6Charts");
    QElapsedTimer stop;
    stop.start();
    ::kill(pid_t(station.processId()), SIGTERM);
    if (!station.waitForFinished(10000))
        station.kill();
    figures.exitMs = double(stop.nsecsElapsed()) / 1e6;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    struct Program {
        const char* name;
        QString path;
        QStringList arguments;
        bool window;
        QByteArray extra;
    };
    const Program programs[] = {
        {"window (offscreen)", dir + QStringLiteral("/station"), {}, true},
        {"service", dir + QStringLiteral("/station-service"), {}, false},
        {"station --headless", dir + QStringLiteral("/station"), {QStringLiteral("--headless")}, false},
        // The line's own pace: a pseudo-terminal has no baud rate, so this is the
        // station's own cost per visit.
        {"service, tick_ms=0", dir + QStringLiteral("/station-service"), {}, false, "tick_ms=0\n"},
    };
    std::printf("%-20s %14s %12s %13s %10s %10s %8s %7s %10s\n", "program", "first req ms", "mean gap ms",
                "worst gap ms", "RSS KiB", "peak KiB", "Widgets", "Charts", "exit ms");
    for (const Program& program : programs) {
        Figures figures;
        if (!Measure(program.path, program.arguments, program.window, program.extra, figures)) {
            std::printf("%-20s failed\n", program.name);
            return 1;
        }
        std::printf("%-20s %14.1f %12.1f %13.1f %10lld %10lld %8s %7s %10.1f\n", program.name, figures.firstRequestMs,
                    figures.meanGapMs, figures.worstGapMs, figures.rssKb, figures.peakKb,
                    figures.widgets ? "yes" : "no", figures.charts ? "yes" : "no", figures.exitMs);
    }
    return 0;
}
