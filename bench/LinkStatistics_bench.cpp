// What the link statistics cost: the bookkeeping of one node visit (its own register
// and three rule registers, one of them failed) over 200 nodes, and the window's thread
// while a statistics window of 200 rows follows a run on the offscreen platform (one
// visit every 300 ms, the fastest a run goes), as the share of that thread's CPU time
// in the wall time.
#include "window/StatisticsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::vector<StatisticsNode> Nodes()
{
    std::vector<StatisticsNode> nodes;
    for (int k = 1; k <= 200; ++k)
        nodes.push_back({QStringLiteral("node_info%1").arg(k), QStringLiteral("Node %1").arg(k)});
    return nodes;
}

const std::vector<RequestOutcome> Visit = {{LineFailure::None, 0, {}, 12000},
                                           {LineFailure::None, 0, {}, 11000},
                                           {LineFailure::NoAnswer, 0, {}, 0},
                                           {LineFailure::None, 0, {}, 13000}};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<StatisticsNode> nodes = Nodes();
    const QDateTime when = QDateTime::currentDateTime();

    LinkStatistics statistics;
    constexpr int Visits = 1000000;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < Visits; ++k)
        statistics.CountNode(nodes[size_t(k % 200)].section, Visit, when);
    std::printf("bookkeeping per visit (4 requests):     %8.3f us   (target < 5 us)\n",
                double(clock.nsecsElapsed()) / 1e3 / Visits);

    StatisticsWindow window(
        statistics, [&nodes] { return nodes; }, 500);
    window.show();
    QTimer run;
    run.setInterval(300);
    int next = 0;
    QObject::connect(&run, &QTimer::timeout,
                     [&] { statistics.CountNode(nodes[size_t(next++ % 200)].section, Visit, when); });
    run.start();
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const double cpu0 = ThreadCpuSeconds();
    clock.restart();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double busy = (ThreadCpuSeconds() - cpu0) / (double(clock.nsecsElapsed()) / 1e9);
    std::printf("window thread busy, 200 rows, live run: %8.2f %%   (target < 2 %%, %d visits)\n", busy * 100, next);
    return 0;
}
