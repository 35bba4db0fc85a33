// The run's pace against the slave simulator on a pseudo-terminal: a run with both
// pauses 0 over 3 enabled nodes visits one node per 300 ms tick; reported are the mean
// and worst gap between visits over 100 visits, and how long one visit of a node in the
// remote alarm mode takes on the line when its slave does not answer (the window's
// thread does not wait for it: see WindowLatency_bench).
#include "bench/SimulatorLine.h"
#include "window/LogView.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray Nodes()
{
    QByteArray nodes;
    for (int k = 1; k <= 3; ++k)
        nodes += "[node_info" + QByteArray::number(k) + "]\nrun_read_flag=1\nnode_name=N" + QByteArray::number(k)
            + "\nnode=1\naddres=" + QByteArray::number(k)
            + "\ncommand=3\nalarm_mode=0\ndata_mode=0\n"
              "lower_limit=0\nupper_limit=500\n";
    return nodes;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SimulatorLine line;
    if (!line.Start(QStringLiteral("ttySIM_sched_1")))
        return 1;
    const QString device = line.Device();
    const QDir dir(line.Folder());
    dir.mkpath("config");
    QFile config(dir.filePath("config/config.ini"));
    if (!config.open(QIODevice::WriteOnly)
        || config.write("[form]\ncaption=Bench\nport=" + device.toUtf8() + "\n" + Nodes()) < 0)
        return 1;
    config.close();
    QDir::setCurrent(dir.path());

    MainWindow form;
    form.show();
    QApplication::processEvents();
    form.portPanel->openPortButton->click();
    while (!form.station.LineIdle())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    form.modePanel->localReadButton->click();
    while (!form.station.LineIdle())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!form.station.PortOpen() || !form.modePanel->localReadButton->isChecked()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(device));
        return 1;
    }
    form.runPanel->nodePauseEdit->setText("0");
    form.runPanel->batchPauseEdit->setText("0");
    form.runPanel->runHoursEdit->setText("0");

    // A visit is a tick that logged an entry.
    std::vector<qint64> visits;
    QElapsedTimer clock;
    QObject::connect(&form.station.Run().Tick(), &QTimer::timeout, &form, [&] {
        if (form.outputPanel->log->LineCount() > 2 * int(visits.size()))
            visits.push_back(clock.nsecsElapsed());
    });
    clock.start();
    form.runPanel->startButton->click();
    while (visits.size() < 101)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    form.runPanel->stopButton->click();
    std::vector<double> gaps;
    for (size_t i = 1; i < visits.size(); ++i)
        gaps.push_back(double(visits[i] - visits[i - 1]) / 1e6);
    double sum = 0;
    for (double g : gaps)
        sum += g;
    std::printf("run with pauses 0 over 3 nodes: %zu visits, mean gap %.1f ms, worst %.1f ms, best %.1f ms\n",
                gaps.size(), sum / double(gaps.size()), *std::max_element(gaps.begin(), gaps.end()),
                *std::min_element(gaps.begin(), gaps.end()));

    // A remote-mode node whose slave is silent: the value and the data type time out.
    line.Command("fault noreply");
    NodeRecord& remote = form.station.Nodes()[1];
    remote.alarm_mode = 1;
    remote.data_mode_addres = 10;
    remote.lower_limit_addres = 12;
    remote.upper_limit_addres = 13;
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer visit;
        visit.start();
        form.station.Visit(1);
        while (!form.station.LineIdle())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        worst = std::max(worst, double(visit.nsecsElapsed()) / 1e6);
    }
    std::printf("remote-mode node, slave silent: one visit takes %.0f ms at worst on the line\n", worst);
    std::printf("  last entry: %s\n", qPrintable(form.outputPanel->log->Line(form.outputPanel->log->LineCount() - 1)));

    // The window closes and releases the line when it goes.
    return 0;
}
