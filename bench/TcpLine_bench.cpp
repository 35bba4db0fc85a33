// Time of one register read over Modbus TCP on 127.0.0.1 against the slave simulator:
// the station's network line (TcpLine, with its checks of every reply and its drop of
// stale bytes) against libmodbus's own TCP master, in the same run, 1 and 125
// registers (one request each): each alone, then both alternating, whose "ratio"
// counter (median TcpLine read / median libmodbus read) has the target under 1.1.
#include "bench/SimulatorLine.h"
#include "link/NetworkPort.h"
#include "link/TcpLine.h"

#include <modbus.h>

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TcpLine* stationLine = nullptr;
modbus_t* rawContext = nullptr;

bool StationRead(int count)
{
    const LineResult r = stationLine->Read(3, 1, 0, count);
    benchmark::DoNotOptimize(r.values.data());
    return r.Ok();
}

bool RawRead(int count, std::vector<uint16_t>& values)
{
    const bool ok = modbus_read_registers(rawContext, 0, count, values.data()) == count;
    benchmark::DoNotOptimize(values.data());
    return ok;
}

void BM_TcpLineRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        if (!StationRead(count)) {
            state.SkipWithError("read failed");
            break;
        }
    }
}

void BM_LibmodbusRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<uint16_t> values(static_cast<size_t>(count));
    for (auto _ : state) {
        if (!RawRead(count, values)) {
            state.SkipWithError("read failed");
            break;
        }
    }
}

double Median(std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One read of each kind per iteration, their order swapped every time, each timed on
// its own: on a shared, busy machine the two kinds meet the same load, and the medians
// of the two series give the ratio.
void BM_Alternating(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<uint16_t> values(static_cast<size_t>(count));
    std::vector<double> station, raw;
    bool stationFirst = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool isStation = (k == 0) == stationFirst;
            const auto t0 = Clock::now();
            const bool ok = isStation ? StationRead(count) : RawRead(count, values);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            if (!ok) {
                state.SkipWithError("read failed");
                return;
            }
            (isStation ? station : raw).push_back(us);
        }
        stationFirst = !stationFirst;
    }
    const double s = Median(station);
    const double r = Median(raw);
    state.counters["TcpLine_us"] = s;
    state.counters["libmodbus_us"] = r;
    state.counters["ratio"] = r > 0 ? s / r : 0;
}

BENCHMARK(BM_TcpLineRead)->Arg(1)->Arg(125)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibmodbusRead)->Arg(1)->Arg(125)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Alternating)->Arg(1)->Arg(125)->MinTime(3)->Unit(benchmark::kMicrosecond);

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

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    modbus_close(rawContext);
    modbus_free(rawContext);
    return 0;
}
