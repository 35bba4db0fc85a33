// Publishing readings: what one reading costs the window's thread (target under 20 µs),
// with the broker connected and while it is unreachable, and the throughput at QoS 1 to
// a real mosquitto broker on 127.0.0.1: 10,000 readings delivered to a subscriber, the
// time it takes and how many were lost (none).
#include "publish/MqttMessages.h"
#include "publish/MqttPublisher.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/MqttSubscriber.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

MqttSettings Settings(int port)
{
    MqttSettings s;
    s.broker.host = QStringLiteral("127.0.0.1");
    s.broker.port = port;
    return s;
}

// A reading as a run hands it over: a node with a name, a custom analog rule, a value.
NodeOutcome Reading(int node, quint16 value)
{
    NodeOutcome o;
    o.node = node;
    o.section = QStringLiteral("node_info%1").arg(node);
    o.record.node_name = QStringLiteral("Boiler temperature");
    o.record.node = 1;
    o.record.address = quint16(node);
    o.record.command = 3;
    o.reading.value = value;
    o.reading.outcome = Padded(o.record.node_name + QLatin1Char(':') + QString::number(value), 20);
    o.reading.description = QStringLiteral(
        "Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  ");
    o.reading.verdict = NodeVerdict::Normal;
    o.time = QDateTime::currentDateTime();
    return o;
}

// Publish() as the window calls it: with the broker connected and the previous reading
// acknowledged (the library is handed the message at once), or with no broker (the
// reading only joins the queue).
void BM_PublishOnWindowThread(benchmark::State& state)
{
    const bool connected = state.range(0) == 1;
    MqttBroker broker;
    if (connected) {
        const QString error = broker.Start();
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    MqttPublisher publisher(Settings(connected ? broker.Port() : MqttBroker::FreePort()));
    publisher.Start();
    // Connected once the status "online" is acknowledged.
    if (connected && !MqttSubscriber::Wait([&] { return publisher.Acknowledged() >= 1; }, 5000)) {
        state.SkipWithError("not connected");
        return;
    }
    quint16 value = 0;
    qint64 done = publisher.Acknowledged();
    std::vector<double> us;
    us.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        const NodeOutcome o = Reading(1 + value % 8, value);
        ++value;
        const auto start = std::chrono::steady_clock::now();
        publisher.Publish(o);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        // As in a run, readings come apart: the next after this one (and its first alarm
        // state) went out, and after a pause in both cases, so that both measure a
        // window's thread that comes back from waiting.
        if (connected) {
            MqttSubscriber::Wait([&] { return publisher.Acknowledged() > done && publisher.Waiting() == 0; }, 5000);
            done = publisher.Acknowledged();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
        state.counters["max_us"] = us.back();
    }
}
// The JSON and topic of one reading alone.
void BM_ReadingJson(benchmark::State& state)
{
    const NodeOutcome o = Reading(3, 250);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadingJson(o));
        benchmark::DoNotOptimize(ReadingTopic(QStringLiteral("station"), o.section));
    }
}
BENCHMARK(BM_ReadingJson)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_PublishOnWindowThread)
    ->ArgName("connected")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// 10,000 readings as fast as the window can hand them over, all delivered at QoS 1 to a
// subscriber on the same broker.
void BM_Throughput10000(benchmark::State& state)
{
    constexpr int Count = 10000;
    for (auto _ : state) {
        MqttBroker broker;
        // The broker's own bound on what waits for one subscriber (1,000 by default)
        // would drop readings that the subscriber takes more slowly than they come.
        const QString error = broker.Start("max_queued_messages 0\n");
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        MqttSubscriber sub(QStringLiteral("station/+/reading"));
        sub.Connect(broker.Port());
        MqttPublisher publisher(Settings(broker.Port()));
        publisher.Start();
        // Connected once "online" has been taken.
        MqttSubscriber status(QStringLiteral("station/status"));
        status.Connect(broker.Port());
        status.WaitForCount(1, 5000);

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Count; ++i) {
            NodeOutcome o = Reading(1 + i % 8, quint16(i));
            o.reading.verdict = NodeVerdict::Failed; // no alarm messages: readings only
            o.reading.readFailed = true;
            publisher.Publish(o);
        }
        const auto handedOver = std::chrono::steady_clock::now();
        const bool all = sub.WaitForCount(Count, 20000);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["handover_ms"] = std::chrono::duration<double, std::milli>(handedOver - start).count();
        state.counters["delivered"] = double(sub.Count());
        state.counters["lost"] = double(Count) - double(std::min<std::size_t>(sub.Count(), Count));
        state.counters["readings_per_s"] = double(sub.Count()) / std::chrono::duration<double>(end - start).count();
        if (!all) {
            std::fprintf(stderr, "delivered %zu, acknowledged %lld, waiting %zu\n", sub.Count(),
                         (long long)publisher.Acknowledged(), publisher.Waiting());
            state.SkipWithError("not all readings arrived within 60 s");
        }
    }
}
BENCHMARK(BM_Throughput10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!MqttBroker::Installed()) {
        std::fprintf(stderr, "mosquitto is not installed (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
