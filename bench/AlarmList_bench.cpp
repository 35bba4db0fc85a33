// The alarm window under load, offscreen, through the station's readings as the run
// hands them over: (a) the time from a read's outcome to the alarm list repainted, with
// the list full (every node of the table, 200, in value and communication alarm: 400
// rows), for reads that change only the current value and for reads that are
// transitions; (b) a chattering node without deadband, 10,000 transitions in a minute at
// their pace, with the list and the journal open: the window's worst lateness (a 10 ms
// probe timer) and the journal's count afterwards.
#include "bench/LatencyProbe.h"
#include "history/HistoryStore.h"
#include "window/AlarmJournalView.h"
#include "window/AlarmListView.h"
#include "window/AlarmListWindow.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> form;
    AlarmListWindow* window = nullptr;

    bool Start(int nodes)
    {
        QByteArray config = "[form]\ncaption=Bench\nport=COM3\n";
        for (int k = 1; k <= nodes; ++k)
            config += "[node_info" + QByteArray::number(k) + "]\nrun_read_flag=1\nnode_name=N" + QByteArray::number(k)
                + "\nnode=1\naddres=" + QByteArray::number(k)
                + "\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n";
        QDir(dir.path()).mkpath("config");
        QFile file(dir.filePath("config/config.ini"));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) < 0)
            return false;
        file.close();
        QDir::setCurrent(dir.path());
        form = std::make_unique<MainWindow>();
        form->show();
        QApplication::processEvents();
        form->alarmPanel->OpenList();
        window = form->alarmPanel->listWindow;
        QApplication::processEvents();
        return window && window->isVisible();
    }

    void Hand(int node, bool failed, quint16 value)
    {
        NodeOutcome outcome;
        outcome.node = node;
        outcome.section = form->station.Sections()[node];
        outcome.record = form->station.Nodes()[size_t(node)];
        outcome.reading.readFailed = failed;
        outcome.reading.value = value;
        outcome.reading.verdict = failed                               ? NodeVerdict::Failed
            : (value < outcome.record.lower_limit || value > outcome.record.upper_limit) ? NodeVerdict::Alarm
                                                                                         : NodeVerdict::Normal;
        outcome.reading.outcome = QStringLiteral("N%1:%2").arg(node).arg(value);
        outcome.time = form->station.clock.Now();
        outcome.stamp = outcome.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        form->station.Hand(outcome);
    }
};

void Report(const char* label, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s reads %5zu  p50 %6.2f ms  p99 %6.2f ms  worst %6.2f ms\n", label, ms.size(), ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))], ms.back());
}

bool FullList()
{
    Bench bench;
    if (!bench.Start(MaxNodes))
        return false;
    for (int node = 1; node <= MaxNodes; ++node) {
        bench.Hand(node, false, 600);
        for (int k = 0; k < DefaultCommAlarmAfter; ++k)
            bench.Hand(node, true, 0);
    }
    QApplication::processEvents();
    const int rows = bench.window->list->model->rowCount();
    std::printf("alarm list: %d rows\n", rows);
    if (rows != 2 * MaxNodes)
        return false;
    for (const bool transition : {false, true}) {
        std::vector<double> ms;
        QElapsedTimer clock;
        for (int k = 0; k < 2000; ++k) {
            const int node = 1 + (k * 37) % MaxNodes;
            // A value read in alarm only moves the current value; a read back in range
            // and then in alarm again are transitions of its row.
            const quint16 value = transition ? (k % 2 == 0 ? 300 : 600) : quint16(600 + k % 100);
            clock.start();
            bench.Hand(node, false, value);
            // The repaint the read asked for.
            QApplication::processEvents();
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        Report(transition ? "(a) read that is a transition, 400 rows" : "(a) read that changes the value, 400 rows",
               ms);
    }
    return true;
}

bool Chattering(int transitions)
{
    Bench bench;
    if (!bench.Start(3))
        return false;
    bench.window->tabs->setCurrentWidget(bench.window->journal);
    QApplication::processEvents();
    LatencyProbe probe;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(60000 / transitions);
    int made = 0;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        bench.Hand(1, false, made % 2 == 0 ? 600 : 300);
        if (++made == transitions)
            pace.stop();
    });
    const qint64 from = bench.form->station.clock.Now().toMSecsSinceEpoch();
    probe.Start();
    pace.start();
    while (made < transitions)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    probe.Stop();
    probe.Print("(b) chattering node, 10,000 transitions in 60 s");
    bench.form->station.CommitHistory();
    bench.form->station.History().Sync();
    const size_t journal = bench.form->station.History().Alarms(from, std::numeric_limits<qint64>::max()).size();
    std::printf("(b) journal rows: %zu of %d transitions\n", journal, transitions);
    return journal == size_t(transitions);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = FullList();
    ok = Chattering(10000) && ok;
    return ok ? 0 : 1;
}
