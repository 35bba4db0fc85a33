// How long the window waits while the line works: a 10 ms probe timer on the window's
// thread measures its own lateness during (a) a run with one node on a silent slave,
// (b) a run with a remote-rule node on a silent slave and (c) block reads of 247
// registers from a silent slave; then the run's pace on a live slave (both pauses 0,
// three nodes: one visit per 300 ms tick). Offscreen, against the slave simulator.
#include "bench/LatencyProbe.h"
#include "bench/SimulatorLine.h"
#include "window/LogView.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

QByteArray Node(int k, const QByteArray& rule)
{
    return "[node_info" + QByteArray::number(k) + "]\nrun_read_flag=1\nnode_name=N" + QByteArray::number(k)
        + "\nnode=1\naddres=" + QByteArray::number(k) + "\ncommand=3\n" + rule;
}

const QByteArray Custom = "alarm_mode=0\ndata_mode=0\nlower_limit=0\nupper_limit=500\n";
const QByteArray Remote = "alarm_mode=1\ndata_mode_addres=10\nlower_limit_addres=12\nupper_limit_addres=13\n";

// Events are handled until `done` holds or `ms` have passed.
template <typename Done>
bool RunUntil(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void RunFor(int ms)
{
    RunUntil([] { return false; }, ms);
}

// A station in its own working folder, its port open on the simulator.
struct Bench {
    SimulatorLine line;
    std::unique_ptr<MainWindow> form;

    bool Start(const QString& link, const QByteArray& nodes, QRadioButton* ModePanel::*mode)
    {
        if (!line.Start(link))
            return false;
        const QDir dir(line.Folder());
        dir.mkpath("config");
        QFile config(dir.filePath("config/config.ini"));
        if (!config.open(QIODevice::WriteOnly)
            || config.write("[form]\ncaption=Bench\nport=" + line.Device().toUtf8() + "\n" + nodes) < 0)
            return false;
        config.close();
        QDir::setCurrent(dir.path());
        form = std::make_unique<MainWindow>();
        form->show();
        QApplication::processEvents();
        form->portPanel->openPortButton->click();
        if (!RunUntil([&] { return form->station.PortOpen(); }, 5000))
            return false;
        (form->modePanel->*mode)->click();
        // The mode is taken once the line has been handed over.
        RunFor(300);
        form->runPanel->nodePauseEdit->setText("0");
        form->runPanel->batchPauseEdit->setText("0");
        form->runPanel->runHoursEdit->setText("0");
        return (form->modePanel->*mode)->isChecked();
    }
    // The window closes and releases its line when it goes, before the simulator.
    ~Bench() { form.reset(); }
};

// The probe during a run of `ms` on the nodes given, the slave silent.
bool SilentRun(const char* label, const QString& link, const QByteArray& nodes, int ms)
{
    Bench bench;
    if (!bench.Start(link, nodes, &ModePanel::localReadButton))
        return false;
    bench.line.Command("fault noreply");
    LatencyProbe probe;
    probe.Start();
    bench.form->runPanel->startButton->click();
    RunFor(ms);
    bench.form->runPanel->stopButton->click();
    RunFor(1200);
    probe.Stop();
    probe.Print(label);
    std::printf("%-48s %d log lines\n", "", bench.form->outputPanel->log->LineCount());
    return true;
}

bool SilentBlockRead(const char* label, int reads)
{
    Bench bench;
    if (!bench.Start(QStringLiteral("ttySIM_lat_c_1"), QByteArray(), &ModePanel::userReadButton))
        return false;
    bench.line.Command("fault noreply");
    MainWindow& f = *bench.form;
    f.manualPanel->readSlaveEdit->setText("1");
    f.manualPanel->readStartEdit->setText("0");
    f.manualPanel->readQuantityEdit->setText("247");
    LatencyProbe probe;
    probe.Start();
    for (int k = 0; k < reads; ++k) {
        f.manualPanel->blockReadButton->click();
        // Each read lists its failure line when it ends.
        RunUntil(
            [&] {
                return f.outputPanel->blockList->count() == 1
                    && f.outputPanel->blockList->item(0)->text() == "Data:read failure";
            },
            3000);
        f.outputPanel->blockList->clear();
        RunFor(100);
    }
    probe.Stop();
    probe.Print(label);
    return true;
}

// Mean and worst gap between log entries on a live slave, both pauses 0.
bool Pace(int visits)
{
    QByteArray nodes;
    for (int k = 1; k <= 3; ++k)
        nodes += Node(k, Custom);
    Bench bench;
    if (!bench.Start(QStringLiteral("ttySIM_lat_p_1"), nodes, &ModePanel::localReadButton))
        return false;
    MainWindow& f = *bench.form;
    std::vector<qint64> entries;
    QElapsedTimer clock;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.outputPanel->log->LineCount() > 2 * int(entries.size()))
            entries.push_back(clock.nsecsElapsed());
    });
    clock.start();
    watch.start();
    f.runPanel->startButton->click();
    RunUntil([&] { return int(entries.size()) > visits; }, visits * 1000);
    f.runPanel->stopButton->click();
    std::vector<double> gaps;
    for (size_t i = 1; i < entries.size(); ++i)
        gaps.push_back(double(entries[i] - entries[i - 1]) / 1e6);
    if (gaps.empty())
        return false;
    std::printf("run's pace, pauses 0, 3 nodes: %zu gaps, mean %.1f ms, worst %.1f ms, best %.1f ms\n", gaps.size(),
                std::accumulate(gaps.begin(), gaps.end(), 0.0) / double(gaps.size()),
                *std::max_element(gaps.begin(), gaps.end()), *std::min_element(gaps.begin(), gaps.end()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = SilentRun("(a) run, one node, slave silent", QStringLiteral("ttySIM_lat_a_1"), Node(1, Custom), 5000);
    ok = SilentRun("(b) run, remote-rule node, slave silent", QStringLiteral("ttySIM_lat_b_1"), Node(1, Remote), 5000)
        && ok;
    ok = SilentBlockRead("(c) block read of 247, slave silent", 5) && ok;
    ok = Pace(100) && ok;
    return ok ? 0 : 1;
}
