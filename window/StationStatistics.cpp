// The station's side of the link statistics: the counters each node visit and each
// manual request add, the response time-out read at start-up, and "Statistics…" on the
// node list.
#include "polling/Readings.h"
#include "window/MainWindow.h"
#include "window/NodeListMenu.h"
#include "window/StationWindows.h"
#include "window/StatisticsWindow.h"

void MainWindow::ConnectStatisticsHandlers()
{
    // One more consumer of the readings: every request of a visit counts for its node.
    connect(NodeReadings, &Readings::NodeRead, this, [this](const NodeOutcome& outcome) {
        Statistics.CountNode(outcome.section, outcome.requests, outcome.time);
    });
    connect(nodeListMenu, &NodeListMenu::StatisticsRequested, this, [this] { Guard([this] { OpenStatistics(); }); });
}

void MainWindow::StartStatistics()
{
    ResponseTimeout = ResponseTimeoutMs(*ConfigFile);
}

std::vector<StatisticsNode> MainWindow::StatisticsNodes() const
{
    std::vector<StatisticsNode> nodes;
    const int count = std::min(int(SectionList.size()) - 1, MaxNodes);
    for (int node = 1; node <= count; ++node)
        nodes.push_back({SectionList[node], NodeTable[size_t(node)].node_name});
    return nodes;
}

void MainWindow::OpenStatistics()
{
    if (!statisticsWindow) {
        statisticsWindow = new StatisticsWindow(
            Statistics, [this] { return StatisticsNodes(); }, ResponseTimeout, this);
        statisticsWindow->setAttribute(Qt::WA_DeleteOnClose);
        KeepAboveMainWindow(statisticsWindow, this);
    }
    statisticsWindow->show();
    statisticsWindow->raise();
    statisticsWindow->activateWindow();
}
