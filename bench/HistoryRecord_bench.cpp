// Recording a busy day, 300,000 node reads, as a run does it: per read the read row and
// its two log lines, handed over as one batch (one tick), about 4 s of ticks to a
// transaction. Against it, one 1-register read through the serial line (RtuLine) from the slave simulator on a
// pseudo-terminal pair, with no turnaround pause and with the station's 8 ms.
//
// Reports the cost per read on the window's thread (the time a visit of the poll pays),
// its share of a read, the time per read the store's thread takes to write to the disk
// (it must stay well below a tick), and the database's size per read.
#include "bench/SimulatorLine.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kPort = 1;
SimulatorLine* simulator = nullptr;
constexpr qint64 T0 = 1'715'693'400'000;
// Mean wall time per iteration in microseconds, by benchmark name.
std::map<std::string, double> means;

class Stopwatch {
public:
    Stopwatch(benchmark::State& state, std::string name)
        : state_(state), name_(std::move(name)), start_(std::chrono::steady_clock::now())
    {
    }
    ~Stopwatch()
    {
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start_;
        if (state_.iterations() > 0)
            means[name_] = elapsed.count() / double(state_.iterations());
    }

private:
    benchmark::State& state_;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
};

void BM_Read1Register(benchmark::State& state)
{
    if (!simulator->OpenPort(kPort, std::chrono::milliseconds(state.range(0)))) {
        state.SkipWithError("cannot open the line");
        return;
    }
    RtuLine& line = simulator->Line();
    const Stopwatch watch(state, "read " + std::to_string(state.range(0)));
    for (auto _ : state) {
        const LineResult result = line.Read(3, 1, 0, 1);
        if (!result.Ok()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(result.values.data());
    }
}

BENCHMARK(BM_Read1Register)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RecordRead(benchmark::State& state)
{
    QTemporaryDir dir;
    auto store = std::make_unique<HistoryStore>();
    if (!store->Open(dir.path())) {
        state.SkipWithError("history unavailable");
        return;
    }
    const QString stamp = QStringLiteral("14.05.24  15:30:00");
    const QString message = QStringLiteral("Boiler temperature:820 Custom alarm setting    Date type:Analog    "
                                           "Lower limit:100  Upper limit:500  ");
    qint64 i = 0;
    double recording = 0, writing = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const qint64 time = T0 + i * 300;
        // As a node read records: the read with its stamp and message.
        store->RecordRead(HistoryRead{time,
                                      QStringLiteral("node_info2"),
                                      QStringLiteral("Boiler temperature"),
                                      1,
                                      1,
                                      quint16(800 + i % 50),
                                      Verdict::Alarm,
                                      {},
                                      {}},
                          stamp, message, 0xFF0000);
        const bool handed = store->Commit();
        const auto recorded = std::chrono::steady_clock::now();
        // The tick is over; the writer has until the next one. It writes the ticks of
        // about 4 s (13 at 300 ms) as one transaction.
        const bool written = i % 13 != 12 || store->Sync();
        const auto synced = std::chrono::steady_clock::now();
        if (!handed || !written) {
            state.SkipWithError("history unavailable");
            break;
        }
        const double seconds = std::chrono::duration<double>(recorded - start).count();
        state.SetIterationTime(seconds);
        recording += seconds;
        writing += std::chrono::duration<double>(synced - recorded).count();
        ++i;
    }
    if (i > 0) {
        means["record"] = recording / double(i) * 1e6;
        state.counters["writer_us"] = writing / double(i) * 1e6;
    }
    // Closing checkpoints the write-ahead log into the database file.
    store.reset();
    const QDir history(dir.filePath(HistoryStore::FolderName()));
    qint64 bytes = 0, log = 0;
    for (const QFileInfo& file : history.entryInfoList(QDir::Files)) {
        bytes += file.size();
        if (file.fileName().endsWith(QLatin1String("-wal")))
            log += file.size();
    }
    state.counters["bytes_per_read"] = double(bytes) / double(std::max<qint64>(i, 1));
    state.counters["database_MB"] = double(bytes) / 1e6;
    // What a checkpoint kept from the file (a reader, a busy disk) stays in the log.
    state.counters["wal_MB"] = double(log) / 1e6;
}

BENCHMARK(BM_RecordRead)->Iterations(300000)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    {
        SimulatorLine line;
        if (!line.Start(QStringLiteral("ttySIM_bench_1"), {"--fault", "none"}) || !line.OpenPort(kPort))
            return 1;
        simulator = &line;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    const auto record = means.find("record");
    for (const int delay : {0, 8}) {
        const auto read = means.find("read " + std::to_string(delay));
        if (record != means.end() && read != means.end())
            std::printf("recording a read costs %.2f%% of a 1-register read with a %d ms pause (%.1f us of %.1f us)\n",
                        100.0 * record->second / read->second, delay, record->second, read->second);
    }
    return 0;
}
