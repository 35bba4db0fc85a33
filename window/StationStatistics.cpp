// "Statistics…" on the node list: the station's counters of every request, in one window.
#include "window/MainWindow.h"
#include "window/NodeListMenu.h"
#include "window/StationWindows.h"
#include "window/StatisticsWindow.h"

void MainWindow::ConnectStatisticsHandlers()
{
    // nodeListMenu is created in ConnectHistoryHandlers, which must have run first.
    connect(nodeListMenu, &NodeListMenu::StatisticsRequested, this,
            [this] { dialogs.Guard([this] { OpenStatistics(); }); });
}

std::vector<StatisticsNode> MainWindow::StatisticsNodes() const
{
    std::vector<StatisticsNode> nodes;
    // Nodes count from 1, so entry 0 of both tables is skipped.
    for (int node = 1; node <= station.NodeCount(); ++node)
        nodes.push_back({station.Sections()[node], station.Nodes()[size_t(node)].node_name});
    return nodes;
}

void MainWindow::OpenStatistics()
{
    // One window at a time: a second request brings the open one forward. As the window deletes
    // itself on close, statisticsWindow must read as null afterwards for a new one to be built.
    if (!statisticsWindow) {
        statisticsWindow = new StatisticsWindow(
            station.Statistics(), [this] { return StatisticsNodes(); }, station.ResponseTimeout(), this);
        statisticsWindow->setAttribute(Qt::WA_DeleteOnClose);
        KeepAboveMainWindow(statisticsWindow, this);
    }
    statisticsWindow->show();
    statisticsWindow->raise();
    statisticsWindow->activateWindow();
}
