// The scan's speed through the station against the slave simulator pacing its bytes as
// a 19200 baud line does (--pace): a run with tick_ms=0 and both pauses 0 over 20 nodes
// of one register each, reads per second against the wire's limit, with turnaround_ms 8
// (the default), 2 and 0; then the same 20 nodes on consecutive registers with
// coalesce=1, with the simulator's requests per pass.
#include "bench/SimulatorLine.h"
#include "station/Station.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kNodes = 20;
constexpr double kBaud = 19200;
constexpr double kBitsPerByte = 11; // start, 8 data, parity or a second stop, stop
constexpr double kMeasureMs = 4000;

// One exchange on the wire in ms: request and reply bytes, the 3.5 characters of
// silence before the reply (the simulator's turnaround) and before the next request.
double WireMs(int requestBytes, int replyBytes)
{
    const double byteMs = kBitsPerByte * 1000.0 / kBaud;
    return (requestBytes + replyBytes) * byteMs + 2 * 3.5 * byteMs;
}

QByteArray Config(const QString& device, const QByteArray& form, int spacing)
{
    QByteArray config = "[form]\ncaption=Bench\nport=" + device.toUtf8() + "\nbaud=19200\ntick_ms=0\n" + form;
    for (int k = 1; k <= kNodes; ++k)
        config += "[node_info" + QByteArray::number(k) + "]\nrun_read_flag=1\nnode_name=N" + QByteArray::number(k)
            + "\nnode=1\naddres=" + QByteArray::number(k * spacing) + "\ncommand=3\nalarm_mode=2\n";
    return config;
}

int LogLines(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count('\n'));
}

struct Measured {
    double readsPerSecond = 0;
    double passesPerSecond = 0;
    double requestsPerPass = 0;
    // From the first node's outcome of a pass to the last one's, at most (the station's
    // thread handing them on).
    double handMs = 0;
};

// A run of the station over the simulator with `form`; false after saying why.
bool Measure(const QByteArray& form, int spacing, Measured& measured)
{
    SimulatorLine sim;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("requests.log"));
    if (!sim.Start(QStringLiteral("ttySIM_scan_1"), {QStringLiteral("--pace")}, log))
        return false;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    QFile config(dir.filePath(QStringLiteral("config/config.ini")));
    if (!config.open(QIODevice::WriteOnly) || config.write(Config(sim.Device(), form, spacing)) < 0)
        return false;
    config.close();

    Station station;
    station.Start(dir.path());
    station.OpenLine(station.Settings().line);
    while (!station.LineIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!station.PortOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(sim.Device()));
        return false;
    }
    qint64 reads = 0, passes = 0;
    QElapsedTimer pass;
    double handMs = 0;
    QObject::connect(&station.NodeReadings(), &Readings::NodeRead, [&](const NodeOutcome& outcome) {
        ++reads;
        if (outcome.node == 1)
            pass.start();
        if (outcome.node == kNodes) {
            ++passes;
            handMs = std::max(handMs, double(pass.nsecsElapsed()) / 1e6);
        }
    });
    station.StartRun({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    // A first pass before the count begins.
    while (passes < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 reads0 = reads, passes0 = passes;
    const int requests0 = LogLines(log);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kMeasureMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 r = reads - reads0, p = passes - passes0;
    const int requests = LogLines(log) - requests0;
    station.StopRun();
    while (!station.LineIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    measured.readsPerSecond = double(r) / seconds;
    measured.passesPerSecond = double(p) / seconds;
    measured.requestsPerPass = r ? double(requests) * kNodes / double(r) : 0;
    measured.handMs = handMs;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // One holding register: request 8 bytes, reply 5 + 2.
    const double oneMs = WireMs(8, 7);
    const double oneLimit = 1000.0 / oneMs;
    std::printf("wire's limit for a 1-register read at 19200 baud: %.2f ms, %.1f reads/s\n", oneMs, oneLimit);
    std::printf("%-40s %10s %9s %12s\n", "run (tick_ms=0, pauses 0, 20 nodes)", "reads/s", "of limit", "requests/pass");
    const struct {
        const char* name;
        QByteArray form;
    } single[] = {
        {"1 register each, turnaround_ms 8", {}},
        {"1 register each, turnaround_ms 2", "turnaround_ms=2\n"},
        {"1 register each, turnaround_ms 0", "turnaround_ms=0\n"},
    };
    for (const auto& row : single) {
        Measured m;
        if (!Measure(row.form, 20, m))
            return 1;
        std::printf("%-40s %10.1f %8.0f%% %12.1f\n", row.name, m.readsPerSecond, 100.0 * m.readsPerSecond / oneLimit,
                    m.requestsPerPass);
    }
    // 20 consecutive registers in one request: reply 5 + 40 bytes.
    const double groupMs = WireMs(8, 5 + 2 * kNodes);
    std::printf("wire's limit for one read of 20 registers: %.2f ms, %.1f passes/s\n", groupMs, 1000.0 / groupMs);
    const struct {
        const char* name;
        QByteArray form;
    } grouped[] = {
        {"coalesce=1, turnaround_ms 8", "coalesce=1\n"},
        {"coalesce=1, turnaround_ms 0", "coalesce=1\nturnaround_ms=0\n"},
    };
    for (const auto& row : grouped) {
        Measured m;
        if (!Measure(row.form, 1, m))
            return 1;
        std::printf("%-40s %10.1f %8.0f%% %12.1f   (%.1f passes/s; 20 outcomes handed on in %.1f ms at most)\n",
                    row.name, m.readsPerSecond, 100.0 * m.passesPerSecond * groupMs / 1000.0, m.requestsPerPass,
                    m.passesPerSecond, m.handMs);
    }
    return 0;
}
