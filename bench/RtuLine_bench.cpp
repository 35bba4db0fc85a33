// Time of one register read through the serial line (RtuLine) against the slave
// simulator on a pseudo-terminal pair: 1 register (one request) and 247 registers (two
// requests). Argument: the line's turnaround pause in ms, 0 and the station's 8.
// A pseudo-terminal has no wire time; at 19200 baud a real line adds about 5 ms for
// the 1-register exchange and 150 ms for the 247-register one.
#include "bench/SimulatorLine.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kPort = 1;

SimulatorLine* simulator = nullptr;

void Read(benchmark::State& state, int count)
{
    if (!simulator->OpenPort(kPort, std::chrono::milliseconds(state.range(0)))) {
        state.SkipWithError("cannot open the line");
        return;
    }
    RtuLine& line = simulator->Line();
    for (auto _ : state) {
        const LineResult result = line.Read(3, 1, 0, count);
        if (!result.Ok()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(result.values.data());
    }
}

void BM_Read1Register(benchmark::State& state)
{
    Read(state, 1);
}

void BM_Read247Registers(benchmark::State& state)
{
    Read(state, 247);
}

BENCHMARK(BM_Read1Register)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read247Registers)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimulatorLine line;
    if (!line.Start(QStringLiteral("ttySIM_bench_1"), {"--fault", "none"}))
        return 1;
    simulator = &line;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
