// "Trend…" on the node list: the trend of one node from the station's history.
#include "window/MainWindow.h"
#include "window/NodeListBox.h"
#include "window/NodeListMenu.h"
#include "window/StationWindows.h"
#include "window/TrendWindow.h"

void MainWindow::ConnectHistoryHandlers()
{
    // ConnectStatisticsHandlers connects to this same menu, so it has to run after this.
    nodeListMenu = new NodeListMenu(nodeList, this);
    connect(nodeListMenu, &NodeListMenu::TrendRequested, this,
            [this](int item) { dialogs.Guard([this, item] { OpenTrend(item); }); });
}

void MainWindow::OpenTrend(int item)
{
    // List items count from 0 and nodes from 1: item 0 is node 1. With 5 sections, item 3 opens
    // node 4 and item 4 is refused.
    const int node = item + 1;
    if (item < 0 || node >= station.Sections().size() || node > MaxNodes)
        return;
    const NodeRecord& record = station.Nodes()[size_t(node)];
    TrendNode trend{
        {station.Sections()[node], record.node, record.address}, record.node_name, std::nullopt, std::nullopt};
    // Limits are passed on only when both modes are 0; otherwise the trend gets none.
    if (record.alarm_mode == 0 && record.data_mode == 0) {
        trend.lowerLimit = record.lower_limit;
        trend.upperLimit = record.upper_limit;
    }
    auto* window = new TrendWindow(
        trend, &station.History(), [this] { return station.clock.Now(); }, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Must come before show(): it may reparent the window, which hides it.
    KeepAboveMainWindow(window, this);
    window->modal = dialogs.seams.modal;
    window->show();
}
