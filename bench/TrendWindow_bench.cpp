// Opening the trend of a node read once a second for 7 days (604,800 reads): the time
// from making the window to its first complete drawing, and the memory the open window
// takes (resident memory added by the first opening; the points it holds). The history
// is a real database file in a temporary folder, written first.
#include "history/HistoryStore.h"
#include "window/TrendWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 Week = 7 * 24 * 60 * 60;
const NodeKey Boiler{QStringLiteral("node_info2"), 1, 1};
const qint64 Now = QDateTime(QDate(2024, 5, 14), QTime(15, 30)).toMSecsSinceEpoch();

QTemporaryDir* folder = nullptr;
HistoryStore* store = nullptr;

// Resident memory of the process in bytes.
double Resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) : 0;
}

void Fill()
{
    // Values wander between the limits and now and then beyond the upper one; one read
    // in a thousand fails.
    quint32 seed = 1;
    for (qint64 i = 0; i < Week; ++i) {
        seed = seed * 1103515245u + 12345u;
        const quint16 value = quint16(250 + (i / 60) % 200 + (seed >> 16) % 80);
        HistoryRead read{Now - (Week - i) * 1000,
                         Boiler.section,
                         QStringLiteral("Boiler temperature"),
                         Boiler.slave,
                         Boiler.reg,
                         value,
                         value > 500 ? Verdict::Alarm : Verdict::Normal,
                         {}};
        if ((seed >> 8) % 1000 == 0) {
            read.value.reset();
            read.verdict = Verdict::Failed;
        }
        store->Record(read);
        if (i % 10000 == 9999)
            store->Commit();
    }
    store->Commit();
    store->Sync();
}

void BM_OpenTrendOfAWeek(benchmark::State& state)
{
    const TrendNode node{Boiler, QStringLiteral("Boiler temperature"), quint16(100), quint16(500)};
    double firstResident = -1, data = 0;
    size_t points = 0, shown = 0;
    for (auto _ : state) {
        const double before = Resident();
        auto window = std::make_unique<TrendWindow>(node, store, [] { return QDateTime::fromMSecsSinceEpoch(Now); });
        window->SetRange(TrendWindow::Range::Last7Days);
        window->show();
        // The reads come from the store's thread.
        while (window->IsLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::processEvents();
        // Renders every widget of the window, the chart with all its series included.
        const QPixmap drawn = window->grab();
        benchmark::DoNotOptimize(drawn.cacheKey());
        state.PauseTiming();
        // The first opening shows what the window adds to a station that has not drawn
        // a trend yet; later ones reuse memory the first one freed.
        if (firstResident < 0)
            firstResident = Resident() - before;
        data = double(window->Points().size() * sizeof(TrendPoint)
                      + window->Shown().capacity() * sizeof(TrendPoint));
        points = window->Points().size();
        shown = window->Shown().size();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["drawn"] = double(shown);
    state.counters["resident_MB"] = firstResident / 1e6;
    state.counters["points_MB"] = data / 1e6;
}

// The window opens on the last hour; the week is chosen from its list.
BENCHMARK(BM_OpenTrendOfAWeek)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueryAWeek(benchmark::State& state)
{
    size_t points = 0;
    for (auto _ : state)
        points = store->Points(Boiler, Now - Week * 1000, Now).size();
    state.counters["points"] = double(points);
}

BENCHMARK(BM_QueryAWeek)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    HistoryStore history;
    if (!history.Open(dir.path())) {
        std::fprintf(stderr, "history: %s\n", qPrintable(history.Error()));
        return 1;
    }
    folder = &dir;
    store = &history;
    Fill();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
