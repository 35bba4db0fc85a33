// The trend windows over 30 days of one-second reads: the one-node window and the window
// of 8 nodes. For each it prints
//  - the worst lateness of the window's event loop (bench/LatencyProbe.h) while it opens,
//    shows the 30 days, zooms into a day and back, and follows a live range as the run
//    commits a read a second;
//  - the time from "Show" of the 30 days to the drawn chart (the answer come and the
//    window rendered);
//  - the memory the open window adds (VmRSS before opening and with the chart drawn, and
//    the peak VmHWM).
// The history is a real database file in a temporary folder: the store makes its tables
// and the nodes, then the reads are written in one transaction through a prepared
// statement, which takes seconds instead of the store's minutes for 20 million rows.
#include "bench/LatencyProbe.h"
#include "history/HistoryStore.h"
#include "window/NodesTrendWindow.h"
#include "window/TrendWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int Nodes = 8;
constexpr qint64 Second = 1000;
constexpr qint64 Day = 24 * 60 * 60 * Second;
constexpr qint64 Days = 30;
const qint64 Now = QDateTime(QDate(2024, 5, 14), QTime(15, 30)).toMSecsSinceEpoch();
const qint64 From = Now - Days * Day;

NodeKey KeyOf(int n)
{
    return {QStringLiteral("node_info%1").arg(n + 1), quint16(n + 1), 1};
}

QString NameOf(int n)
{
    return QStringLiteral("Boiler %1").arg(n + 1);
}

HistoryRead ReadOf(int n, qint64 time, std::optional<quint16> value, const QString& verdict)
{
    const NodeKey key = KeyOf(n);
    return {time, key.section, NameOf(n), key.slave, key.reg, value, verdict, {}, {}};
}

// One of the status file's fields, in kB.
double Status(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

qint64 IdOf(sqlite3* db, const char* sql, const QString& text)
{
    sqlite3_stmt* query = nullptr;
    qint64 id = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(query, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(query) == SQLITE_ROW)
            id = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
    return id;
}

// The 30 days of every node; values wander, one read in 1000 fails. False after saying why.
bool Generate(const QString& folder)
{
    {
        HistoryStore store;
        if (!store.Open(folder)) {
            std::fprintf(stderr, "history: %s\n", qPrintable(store.Error()));
            return false;
        }
        // The nodes and the words the reads name, made by the store itself.
        for (int n = 0; n < Nodes; ++n) {
            store.Record(ReadOf(n, From - 3 * Second, 1, Verdict::Normal));
            store.Record(ReadOf(n, From - 2 * Second, 1, Verdict::Alarm));
            HistoryRead failed = ReadOf(n, From - Second, std::nullopt, Verdict::Failed);
            failed.reason = QStringLiteral("no answer");
            store.Record(failed);
        }
        if (!store.Commit() || !store.Sync())
            return false;
    }
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/history/history.sqlite"));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", path.constData(), sqlite3_errmsg(db));
        return false;
    }
    const qint64 normal = IdOf(db, "SELECT id FROM words WHERE word = ?", Verdict::Normal);
    const qint64 alarm = IdOf(db, "SELECT id FROM words WHERE word = ?", Verdict::Alarm);
    const qint64 failed = IdOf(db, "SELECT id FROM words WHERE word = ?", Verdict::Failed);
    const qint64 noAnswer = IdOf(db, "SELECT id FROM words WHERE word = ?", QStringLiteral("no answer"));
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO reads(node, time, seq, value, verdict, reason) VALUES(?, ?, ?, ?, ?, ?)", -1,
                       &insert, nullptr);
    qint64 seq = 1'000'000;
    bool ok = insert && normal > 0 && alarm > 0 && failed > 0 && noAnswer > 0;
    for (int n = 0; ok && n < Nodes; ++n) {
        const qint64 node = IdOf(db, "SELECT id FROM nodes WHERE section = ?", KeyOf(n).section);
        quint32 seed = quint32(n + 1);
        for (qint64 s = 0; ok && s < Days * Day / Second; ++s) {
            seed = seed * 1103515245u + 12345u;
            const int value = 250 + int((s / 60 + n * 37) % 200) + int((seed >> 16) % 80);
            const bool fails = (seed >> 8) % 1000 == 0;
            sqlite3_bind_int64(insert, 1, node);
            sqlite3_bind_int64(insert, 2, From + s * Second + n * 50);
            sqlite3_bind_int64(insert, 3, seq);
            seq += 2;
            if (fails) {
                sqlite3_bind_null(insert, 4);
                sqlite3_bind_int64(insert, 5, failed);
                sqlite3_bind_int64(insert, 6, noAnswer);
            } else {
                sqlite3_bind_int(insert, 4, value);
                sqlite3_bind_int64(insert, 5, value > 500 ? alarm : normal);
                sqlite3_bind_null(insert, 6);
            }
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
    }
    sqlite3_finalize(insert);
    // The log's numbers go on after the reads'.
    const QByteArray reserve = QByteArray("UPDATE state SET value = ") + QByteArray::number(seq + 2) + " WHERE key = 'seq'";
    ok = ok && sqlite3_exec(db, reserve.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "history: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

template <typename Window>
void WaitDrawn(Window& window)
{
    while (window.IsLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    // Renders the window, the chart with its line included.
    const QPixmap drawn = window.grab();
    (void)drawn.cacheKey();
}

struct Figures {
    double open = 0, show = 0, zoom = 0, follow = 0; // worst lateness, ms
    double shownMs = 0;                               // "Show" to the drawn chart
    double rssMB = 0, hwmMB = 0;                      // above the station's own
};

// The steps of an operator with the window: opened, the 30 days shown, a day zoomed
// into and back, then the last 7 days followed while the run commits a read a second.
template <typename Window>
Figures Exercise(HistoryStore& store, qint64& now, const std::function<std::unique_ptr<Window>()>& make,
                 const std::function<void(Window&)>& zoom)
{
    Figures f;
    LatencyProbe probe;
    const double rss = Status("VmRSS:"), hwm = Status("VmHWM:");

    probe.Start();
    std::unique_ptr<Window> window = make();
    window->show();
    WaitDrawn(*window);
    probe.Stop();
    f.open = probe.Worst();

    probe.Start();
    QElapsedTimer shown;
    shown.start();
    window->SetCustomRange(QDateTime::fromMSecsSinceEpoch(From), QDateTime::fromMSecsSinceEpoch(Now));
    WaitDrawn(*window);
    f.shownMs = double(shown.nsecsElapsed()) / 1e6;
    probe.Stop();
    f.show = probe.Worst();
    f.rssMB = (Status("VmRSS:") - rss) / 1024;

    probe.Start();
    zoom(*window);
    WaitDrawn(*window);
    window->ZoomBack();
    WaitDrawn(*window);
    probe.Stop();
    f.zoom = probe.Worst();

    window->SetRange(Window::Range::Last7Days);
    WaitDrawn(*window);
    probe.Start();
    for (int s = 0; s < 60; ++s) {
        now += Second;
        for (int n = 0; n < Nodes; ++n)
            store.Record(ReadOf(n, now, quint16(300 + s), Verdict::Normal));
        store.Commit();
        QElapsedTimer tick;
        tick.start();
        // The run's pace, squeezed: a commit every 20 ms of the event loop.
        while (tick.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    store.Sync();
    WaitDrawn(*window);
    probe.Stop();
    f.follow = probe.Worst();
    f.hwmMB = (std::max(Status("VmHWM:"), hwm) - hwm) / 1024;
    window.reset();
    QCoreApplication::processEvents();
    return f;
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-8s worst lateness: open %7.1f ms, show 30 days %7.1f ms, zoom %7.1f ms, follow %7.1f ms\n", what,
                f.open, f.show, f.zoom, f.follow);
    std::printf("%-8s Show to drawn chart %7.1f ms; memory above the station's: VmRSS %+6.1f MB, VmHWM %+6.1f MB\n",
                what, f.shownMs, f.rssMB, f.hwmMB);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // TREND_BENCH_DIR keeps the history for the next run; otherwise a temporary folder.
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsEmpty("TREND_BENCH_DIR") ? temporary.path()
                                                                          : qEnvironmentVariable("TREND_BENCH_DIR");
    if (!QFile::exists(folder + QStringLiteral("/history/history.sqlite"))) {
        QElapsedTimer made;
        made.start();
        if (folder.isEmpty() || !Generate(folder))
            return 1;
        std::printf("history of %d nodes x %lld days of one-second reads made in %.1f s\n", Nodes, Days,
                    double(made.elapsed()) / 1000);
    }
    HistoryStore store;
    if (!store.Open(folder)) {
        std::fprintf(stderr, "history: %s\n", qPrintable(store.Error()));
        return 1;
    }
    qint64 now = Now;
    const auto clock = [&now] { return QDateTime::fromMSecsSinceEpoch(now); };
    const qint64 zoomFrom = Now - 10 * Day;

    // A first window of each kind warms Qt's caches, as a station that has drawn before.
    const bool one = argc < 2 || QByteArray(argv[1]) != "8";
    const bool eight = argc < 2 || QByteArray(argv[1]) != "1";
    if (one) {
        const TrendNode node{KeyOf(0), NameOf(0), quint16(100), quint16(500)};
        const auto make = [&] { return std::make_unique<TrendWindow>(node, &store, clock); };
        const auto zoom = [&](TrendWindow& w) { w.ZoomTo(zoomFrom, zoomFrom + Day, 0, 1000); };
        Exercise<TrendWindow>(store, now, make, zoom);
        Print("1 node", Exercise<TrendWindow>(store, now, make, zoom));
    }
    if (eight) {
        std::vector<TrendLineNode> nodes;
        for (int n = 0; n < Nodes; ++n)
            nodes.push_back({KeyOf(n), NameOf(n), QString(), -1, false});
        const auto make = [&] { return std::make_unique<NodesTrendWindow>(nodes, &store, clock); };
        const auto zoom = [&](NodesTrendWindow& w) { w.ZoomTo(zoomFrom, zoomFrom + Day); };
        Exercise<NodesTrendWindow>(store, now, make, zoom);
        Print("8 nodes", Exercise<NodesTrendWindow>(store, now, make, zoom));
    }
    return 0;
}
