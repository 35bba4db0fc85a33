// What the traffic view costs a request. (a) Nobody listens: the checks a request makes
// (a relaxed atomic load each), which must stay far under 1 µs. (b) Someone listens: the
// frames of a request and its reply built, queued and taken on the other side. (c) A
// 1-register read through the serial line against the simulator with nobody listening
// and with a listener, for the whole exchange before and after.
#include "bench/SimulatorLine.h"
#include "link/FrameText.h"
#include "link/LineFrames.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

SimulatorLine* simulator = nullptr;

// A line that makes a request's checks and publishes what a request does.
class ProbeLine : public ModbusLine {
public:
    bool Open(QString&) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    LineResult Read(int, int, int, int) override { return {}; }
    LineResult Write(int, int, int) override { return {}; }
    // A request asks three times: before the stale bytes, before sending, after the reply.
    bool Request()
    {
        static const quint8 request[] = {1, 3, 0, 0, 0, 1, 0x84, 0x0A};
        static const quint8 reply[] = {1, 3, 2, 0, 9, 0x78, 0x42};
        bool tapped = false;
        for (int k = 0; k < 3; ++k)
            tapped |= Tapped();
        if (tapped) {
            PublishFrame(RtuFrame(FrameDirection::Sent, request, sizeof request));
            PublishFrame(RtuFrame(FrameDirection::Received, reply, sizeof reply));
        }
        return tapped;
    }
};

void BM_RequestNobodyListens(benchmark::State& state)
{
    LineFrames frames;
    ProbeLine line;
    line.SetFrames(&frames);
    for (auto _ : state)
        benchmark::DoNotOptimize(line.Request());
    state.SetLabel("per request, frames closed");
}

void BM_RequestListened(benchmark::State& state)
{
    LineFrames frames;
    size_t seen = 0;
    QObject::connect(&frames, &LineFrames::FramesSeen, [&seen](const std::vector<LineFrame>& f) { seen += f.size(); });
    ProbeLine line;
    line.SetFrames(&frames);
    for (auto _ : state) {
        line.Request();
        // The station's side takes them in batches, as its event loop would.
        if ((state.iterations() & 63) == 0)
            benchmark::DoNotOptimize(frames.Take().size());
    }
    benchmark::DoNotOptimize(frames.Take().size());
    state.SetLabel("per request: 2 frames built, queued, taken");
}

void BM_SimulatorRead(benchmark::State& state)
{
    if (!simulator->OpenPort(1, std::chrono::milliseconds(0))) {
        state.SkipWithError("cannot open the line");
        return;
    }
    LineFrames frames;
    QMetaObject::Connection listener;
    if (state.range(0))
        listener = QObject::connect(&frames, &LineFrames::FramesSeen, [](const std::vector<LineFrame>&) {});
    RtuLine& line = simulator->Line();
    line.SetFrames(&frames);
    for (auto _ : state) {
        const LineResult result = line.Read(3, 1, 0, 1);
        if (!result.Ok()) {
            state.SkipWithError("read failed");
            break;
        }
        frames.Take();
    }
    line.SetFrames(nullptr);
    state.SetLabel(state.range(0) ? "traffic view open" : "nobody listens");
}

BENCHMARK(BM_RequestNobodyListens)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RequestListened)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SimulatorRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimulatorLine line;
    if (!line.Start(QStringLiteral("ttySIM_frames_1"), {"--fault", "none"}))
        return 1;
    simulator = &line;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
