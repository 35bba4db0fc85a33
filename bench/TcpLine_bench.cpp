// Time of one register read over Modbus TCP on 127.0.0.1 against the slave simulator:
// the station's network line (TcpLine, with its checks of every reply and its drop of
// stale bytes) against libmodbus's own TCP master, in the same run, 1 and 125
// registers (one request each). At the end, the ratio of the two per size; the target
// is under 1.1.
#include "bench/SimulatorLine.h"
#include "link/NetworkPort.h"
#include "link/TcpLine.h"

#include <modbus.h>

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

TcpLine* stationLine = nullptr;
modbus_t* rawContext = nullptr;

void BM_TcpLineRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        const LineResult r = stationLine->Read(3, 1, 0, count);
        if (!r.Ok()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(r.values.data());
    }
}

void BM_LibmodbusRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<uint16_t> values(static_cast<size_t>(count));
    for (auto _ : state) {
        if (modbus_read_registers(rawContext, 0, count, values.data()) != count) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(values.data());
    }
}

// Repeated, the repetitions of all cases interleaved at random (see main), and compared
// by their medians: drift of the machine's load falls on both kinds alike.
BENCHMARK(BM_TcpLineRead)->Arg(1)->Arg(125)->Repetitions(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibmodbusRead)->Arg(1)->Arg(125)->Repetitions(9)->Unit(benchmark::kMicrosecond);

// Keeps the median of each case and prints the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }

    void PrintRatios() const
    {
        for (const char* size : {"1", "125"}) {
            const auto station = medians_.find(std::string("BM_TcpLineRead/") + size);
            const auto raw = medians_.find(std::string("BM_LibmodbusRead/") + size);
            if (station == medians_.end() || raw == medians_.end() || raw->second <= 0)
                continue;
            std::printf("ratio TcpLine / libmodbus, %s register%s: %.3f (target < 1.1)\n", size,
                        std::string(size) == "1" ? "" : "s", station->second / raw->second);
        }
    }

private:
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimulatorLine sim;
    if (!sim.Start(QStringLiteral("ttySIM_bench_tcp_1"), {"--tcp", "127.0.0.1:0", "--map", "/dev/null"}))
        return 1;
    TcpAddress address;
    if (const QString e = ParseNetworkPort(sim.TcpPort(), address); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    TcpLine line(address);
    QString reason;
    if (!line.Open(reason)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(sim.TcpPort()), qPrintable(reason));
        return 1;
    }
    stationLine = &line;
    rawContext = modbus_new_tcp_pi(address.host.toUtf8().constData(), QByteArray::number(address.port).constData());
    if (!rawContext || modbus_connect(rawContext) != 0) {
        std::fprintf(stderr, "libmodbus cannot connect to %s\n", qPrintable(sim.TcpPort()));
        return 1;
    }
    modbus_set_slave(rawContext, 1);
    modbus_set_response_timeout(rawContext, 0, TcpLine::kResponseTimeoutMs * 1000);

    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    modbus_close(rawContext);
    modbus_free(rawContext);
    return 0;
}
