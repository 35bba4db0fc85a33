// A run recorded into the history as the station records it, at the most a run reads:
// 10 nodes with a custom analog rule, one visit per 300 ms tick, each read with its
// stamp and message lines (made by the station's own judgement and stamp), one batch
// handed over per tick. The clock the reads carry moves 300 ms a tick, so an hour of a
// run takes seconds here; the database is a real file on the disk under /tmp (or
// HISTORY_BENCH_TMP), not on a memory file system, so that the disk writes count.
//
// Reports per read: the bytes in the database file (with its write-ahead log) after the
// store is closed, the bytes the process had written to the disk by then (write_bytes of
// /proc/self/io, which the kernel counts when a page of a file is first made dirty), and
// the time the window's thread spent recording it (RecordRead and Commit). Arguments: the
// number of reads (default 12,000: an hour of a run).
#include "config/NodeRecord.h"
#include "history/HistoryStore.h"
#include "history/Verdict.h"
#include "polling/Judgement.h"
#include "polling/Stamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr int Nodes = 10;
constexpr qint64 Tick = 300;

qint64 WriteBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    }
    return -1;
}

qint64 FolderBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 reads = argc > 1 ? QByteArray(argv[1]).toLongLong() : 12000;
    const QString base = qEnvironmentVariable("HISTORY_BENCH_TMP", QDir::tempPath());
    QTemporaryDir dir(base + QStringLiteral("/history-disk-XXXXXX"));
    std::array<NodeRecord, Nodes> records;
    for (int i = 0; i < Nodes; ++i) {
        NodeRecord& r = records[size_t(i)];
        r.node_name = QStringLiteral("Boiler %1 temperature").arg(i + 1);
        r.node = quint16(i + 1);
        r.command = 3;
        r.lower_limit = 100;
        r.upper_limit = 500;
    }
    const QLocale locale = QLocale::system();
    QDateTime clock(QDate(2024, 5, 14), QTime(8, 0));
    const qint64 before = WriteBytes();
    double recording = 0;
    {
        HistoryStore store;
        if (!store.Open(dir.path())) {
            std::fprintf(stderr, "history: %s\n", qPrintable(store.Error()));
            return 1;
        }
        quint32 seed = 1;
        for (qint64 i = 0; i < reads; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int n = int(i % Nodes);
            NodeRecord& record = records[size_t(n)];
            // Values wander, now and then past the upper limit; one read in 200 fails.
            const std::optional<quint16> value = (seed >> 8) % 200 == 0
                ? std::nullopt
                : std::optional<quint16>(quint16(250 + (i / 600) % 200 + (seed >> 16) % 80));
            const NodeReading reading = JudgeNode(
                record, value, [](quint16, quint16) -> std::optional<quint16> { return std::nullopt; });
            const QString stamp = FormatStamp(reading.readFailed ? StampForm::Failed : StampForm::Read,
                                              locale.toString(clock.date(), QLocale::ShortFormat),
                                              clock.time().toString(QStringLiteral("hh:mm:ss")));
            const qint64 time = clock.toMSecsSinceEpoch();
            const auto start = std::chrono::steady_clock::now();
            HistoryRead read{time,
                             QStringLiteral("node_info%1").arg(n + 1),
                             record.node_name,
                             record.node,
                             record.address,
                             value,
                             ReadVerdict(reading),
                             {},
                             {}};
            store.RecordRead(read, stamp, reading.Message(), reading.colour.rgb() & 0xFFFFFF);
            store.Commit();
            recording += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            clock = clock.addMSecs(Tick);
            // Lets the outcomes of the batches come back, as the event loop of a run does.
            if (i % 64 == 63)
                QCoreApplication::processEvents();
        }
        if (!store.Sync()) {
            std::fprintf(stderr, "history: %s\n", qPrintable(store.Error()));
            return 1;
        }
    }
    const qint64 written = WriteBytes() - before;
    const qint64 size = FolderBytes(dir.filePath(HistoryStore::FolderName()));
    const qint64 log = QFileInfo(dir.filePath(HistoryStore::FolderName() + QStringLiteral("/")
                                              + HistoryStore::FileName() + QStringLiteral("-wal")))
                           .size();
    std::printf("%lld reads of %d nodes, one per %lld ms tick\n", qint64(reads), Nodes, Tick);
    std::printf("bytes per read in the file      %8.1f  (%.2f MB, of it %.2f MB write-ahead log)\n",
                double(size) / double(reads), double(size) / 1e6, double(log) / 1e6);
    std::printf("bytes written to disk per read  %8.1f  (%.2f MB)\n", double(written) / double(reads),
                double(written) / 1e6);
    std::printf("recording per read (window)     %8.2f us\n", recording / double(reads) * 1e6);
    return 0;
}
