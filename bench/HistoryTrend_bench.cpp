// Long trends in a big history: 10 nodes read once a second for 30 days (25.9 million
// reads), generated through the store into a real database file. Measures
//  - the query of one node's 30 days (2.59 million points) through the store;
//  - the trend window drawing those 30 days: from choosing the span to the drawn chart;
//  - how late the window's event loop runs (bench/LatencyProbe.h) in the trend window
//    of that node while the operator chooses "Last 7 days" and then a custom span over
//    all 30 days, each until it is drawn.
// The history is made once in HISTORY_BENCH_DIR when that is set (and reused by the
// next run), otherwise in a temporary folder under /tmp. Given a folder with a history
// of the first version, it tells how long the conversion takes.
#include "bench/LatencyProbe.h"
#include "history/HistoryStore.h"
#include "window/TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int Nodes = 10;
constexpr qint64 Day = 24 * 60 * 60 * 1000;
constexpr qint64 Days = 30;
const qint64 Now = QDateTime(QDate(2024, 5, 14), QTime(15, 30)).toMSecsSinceEpoch();
const qint64 From = Now - Days * Day;

NodeKey KeyOf(int n)
{
    return {QStringLiteral("node_info%1").arg(n + 1), quint16(n + 1), 1};
}

// The reads of all nodes, second by second; values wander, one read in 1000 fails.
bool Generate(HistoryStore& store)
{
    quint32 seed = 1;
    const qint64 seconds = Days * Day / 1000;
    for (qint64 s = 0; s < seconds; ++s) {
        for (int n = 0; n < Nodes; ++n) {
            seed = seed * 1103515245u + 12345u;
            const NodeKey key = KeyOf(n);
            const quint16 value = quint16(250 + (s / 60) % 200 + (seed >> 16) % 80);
            HistoryRead read{From + s * 1000 + n * 50,
                             key.section,
                             QStringLiteral("Boiler %1").arg(n + 1),
                             key.slave,
                             key.reg,
                             value,
                             value > 500 ? Verdict::Alarm : Verdict::Normal,
                             {}};
            if ((seed >> 8) % 1000 == 0) {
                read.value.reset();
                read.verdict = Verdict::Failed;
            }
            store.Record(read);
        }
        if (s % 1000 == 999) {
            store.Commit();
            if (s % 100000 == 99999 && !store.Sync())
                return false;
        }
    }
    store.Commit();
    return store.Sync();
}

// Until the window has drawn what it was asked for.
void WaitUntilDrawn(TrendWindow& window)
{
    while (window.IsLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents();
}

// Runs `act` from the event loop with the probe running, then lets the loop go on
// until the window has drawn and 200 ms more.
void Probe(LatencyProbe& probe, TrendWindow& window, const std::function<void()>& act, const char* label)
{
    QEventLoop loop;
    probe.Start();
    QTimer::singleShot(100, &window, [&] {
        act();
        QTimer* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (window.IsLoading())
                return;
            poll->deleteLater();
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
        });
        poll->start(5);
    });
    loop.exec();
    probe.Stop();
    probe.Print(label);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/history-trend-XXXXXX"));
    const QString folder = qEnvironmentVariable("HISTORY_BENCH_DIR", temporary.path());
    const QString made = folder + QStringLiteral("/history/generated");
    HistoryStore store;
    QElapsedTimer opening;
    opening.start();
    if (!store.Open(folder)) {
        std::fprintf(stderr, "history: %s\n", qPrintable(store.Error()));
        return 1;
    }
    // A history of an earlier version is converted on the store's thread after the
    // opening, which the window waits for; Sync waits for the conversion too.
    const qint64 opened = opening.elapsed();
    store.Sync();
    std::printf("opened in %lld ms, ready in %lld ms\n", opened, qint64(opening.elapsed()));
    if (!QFile::exists(made)) {
        QElapsedTimer generating;
        generating.start();
        if (!Generate(store)) {
            std::fprintf(stderr, "history: %s\n", qPrintable(store.Error()));
            return 1;
        }
        QFile(made).open(QIODevice::WriteOnly);
        std::printf("generated %d nodes x %lld days in %.1f s\n", Nodes, Days, double(generating.elapsed()) / 1000);
    }
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder + QStringLiteral("/history")).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("database %.1f MB, %.1f bytes per read\n", double(bytes) / 1e6,
                double(bytes) / double(Nodes * Days * Day / 1000));

    const NodeKey key = KeyOf(3);
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer query;
        query.start();
        const size_t points = store.Points(key, From, Now).size();
        std::printf("query of 30 days: %zu points in %lld ms\n", points, qint64(query.elapsed()));
    }

    const TrendNode node{key, QStringLiteral("Boiler 4"), quint16(100), quint16(500)};
    const TrendWindow::Clock clock = [] { return QDateTime::fromMSecsSinceEpoch(Now); };
    for (int i = 0; i < 3; ++i) {
        TrendWindow window(node, &store, clock);
        window.show();
        WaitUntilDrawn(window);
        QElapsedTimer drawing;
        drawing.start();
        window.SetCustomRange(QDateTime::fromMSecsSinceEpoch(From), QDateTime::fromMSecsSinceEpoch(Now));
        WaitUntilDrawn(window);
        const QPixmap drawn = window.grab();
        std::printf("trend of 30 days drawn: %zu points in %lld ms\n", window.Points().size(),
                    qint64(drawing.elapsed()));
    }

    TrendWindow window(node, &store, clock);
    window.show();
    WaitUntilDrawn(window);
    LatencyProbe probe;
    auto* box = window.findChild<QComboBox*>(QStringLiteral("RangeBox"));
    Probe(
        probe, window, [box] { box->setCurrentIndex(int(TrendWindow::Range::Last7Days)); },
        "trend window, \"Last 7 days\"");
    Probe(
        probe, window,
        [&window] { window.SetCustomRange(QDateTime::fromMSecsSinceEpoch(From), QDateTime::fromMSecsSinceEpoch(Now)); },
        "trend window, custom span of 30 days");
    return 0;
}
