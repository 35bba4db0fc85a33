// Time of one register read through the device library against the slave simulator on
// a pseudo-terminal pair: 1 register (one request) and 247 registers (two requests).
// Argument: the turnaround pause of mbrtuSetDelay, 0 and the station's 8 ms.
// A pseudo-terminal has no wire time; at 19200 baud a real line adds about 5 ms for
// the 1-register exchange and 150 ms for the 247-register one.
#include "bench/SimulatorLine.h"
#include "link/mbrtu.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kPort = 1;

void Read(benchmark::State& state, int count)
{
    mbrtuSetDelay(int(state.range(0)));
    std::vector<int32_t> buffer(static_cast<size_t>(count));
    for (auto _ : state) {
        if (mbrtufcn03(kPort, 1, 0, count, buffer.data()) == -1) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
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
    if (!line.Start(QStringLiteral("ttySIM_bench_1"), {"--fault", "none"}) || !line.OpenPort(kPort))
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
