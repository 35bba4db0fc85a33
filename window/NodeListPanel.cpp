/*
 * Runs the command list: it shows the station's nodes, passes the operator's choices on as signals
 * and opens the trend, statistics, values and traffic windows. Node numbers start at 1 while list
 * rows start at 0, so row k stands for node k + 1, and SelectedNode 0 means that no node is
 * selected. The list is refilled by the station's NodesLoaded signal, which also checks the open
 * multi-node trends for nodes that are gone. A click only records the node and enables the
 * buttons; update and delete then act on that number.
 */
#include "window/NodeListPanel.h"

#include "window/Dialogs.h"
#include "window/MakeControl.h"
#include "window/StationWindows.h"
#include "window/TrendWindow.h"

#include "values/EngineeringValue.h"

#include <QDir>
#include <algorithm>
#include <QPushButton>

NodeListPanel::NodeListPanel(Station& station, Dialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs)
{
    PlacePanel(this, "nodeListPanel", QStringLiteral("Command List"), 8, 8, 353, 193);
    nodeList = Make<NodeListBox>(this, "nodeList", 8, 18, 250, 166);
    selectFileButton = MakeButton(this, "selectFileButton", QStringLiteral("Select file"), 266, 20, 79, 30);
    addButton = MakeButton(this, "addButton", QStringLiteral("Add"), 266, 60, 79, 30);
    updateButton = MakeButton(this, "updateButton", QStringLiteral("Updata"), 266, 100, 79, 30);
    deleteButton = MakeButton(this, "deleteButton", QStringLiteral("Delete"), 266, 140, 79, 30);
    // Both buttons act on SelectedNode, so they stay off until NodeListClicked sets it.
    updateButton->setEnabled(false);
    deleteButton->setEnabled(false);

    // Wraps the handler in Guard and drops any argument of the signal. OpenTrend needs its row and
    // is therefore connected by a lambda of its own.
    auto bind = [this](auto* sender, auto signal, void (NodeListPanel::*handler)()) {
        connect(sender, signal, this, [this, handler] { dialogs_.Guard([this, handler] { (this->*handler)(); }); });
    };
    bind(selectFileButton, &QPushButton::clicked, &NodeListPanel::SelectFileClicked);
    connect(addButton, &QPushButton::clicked, this, &NodeListPanel::AddRequested);
    bind(updateButton, &QPushButton::clicked, &NodeListPanel::UpdateClicked);
    bind(deleteButton, &QPushButton::clicked, &NodeListPanel::DeleteClicked);
    bind(nodeList, &NodeListBox::Click, &NodeListPanel::NodeListClicked);
    bind(nodeList, &NodeListBox::ClickCheck, &NodeListPanel::NodeListCheckClicked);
    // Any load by the station refills the list this way, so the handlers below do not fill it
    // themselves.
    bind(&station_, &Station::NodesLoaded, &NodeListPanel::ShowLoadedNodes);

    // The menu is the main window's child, as the windows it opens are.
    nodeListMenu = new NodeListMenu(nodeList, &dialogs_.Owner());
    connect(nodeListMenu, &NodeListMenu::TrendRequested, this,
            [this](int item) { dialogs_.Guard([this, item] { OpenTrend(item); }); });
    bind(nodeListMenu, &NodeListMenu::StatisticsRequested, &NodeListPanel::OpenStatistics);
    // The model belongs to the panel and not to the values window, so it survives the closing of
    // that window and serves the next one.
    valuesModel = new ValuesModel(station_, this);
    bind(nodeListMenu, &NodeListMenu::ValuesRequested, &NodeListPanel::OpenValues);
    bind(nodeListMenu, &NodeListMenu::TrafficRequested, &NodeListPanel::OpenTraffic);
}

namespace {

// Describes a node for a trend line. `node` counts from 1 and must be valid in both the node table
// and the section list, as nothing is checked here. A plain register gets -1 for its decimals.
TrendLineNode LineNodeOf(const Station& station, int node)
{
    const NodeRecord& record = station.Nodes()[size_t(node)];
    const bool plain = !SetsValueKeys(record.value);
    return {{station.Sections()[node], record.node, record.address}, record.node_name, record.value.unit,
            plain ? -1 : DecimalsOf(record.value), !plain};
}

} // namespace

void NodeListPanel::ShowLoadedNodes()
{
    // Clearing also takes away the current item, so a caller that wants one has to set it again,
    // as ShowCurrent does.
    nodeList->clear();
    const NodeTableType& nodes = station_.Nodes();
    for (int k = 1; k <= station_.NodeCount(); ++k)
        nodeList->AddItem(nodes[size_t(k)].node_name, nodes[size_t(k)].run_read_flag == 1);
    // A node deleted while its trend is open keeps its line there, named "(removed)".
    std::erase_if(nodesTrendWindows, [](const QPointer<NodesTrendWindow>& w) { return w.isNull(); });
    // A closed window deletes itself and leaves a null pointer; the entries dropped just above
    // make the pointers used here valid.
    for (const QPointer<NodesTrendWindow>& window : nodesTrendWindows) {
        for (const TrendLineNode& shown : window->Nodes()) {
            bool present = false;
            for (int k = 1; k <= station_.NodeCount() && !present; ++k) {
                const TrendLineNode now = LineNodeOf(station_, k);
                // Section, slave and register must all agree. A node that keeps its section but
                // reads another register counts as a different one, and its old line is marked.
                present = now.key.section == shown.key.section && now.key.slave == shown.key.slave
                    && now.key.reg == shown.key.reg;
            }
            if (!present)
                window->MarkRemoved(shown.key);
        }
    }
}

void NodeListPanel::NodeListClicked()
{
    updateButton->setEnabled(true);
    deleteButton->setEnabled(true);
    // Row 0 gives node 1. Without a current item the row is -1, which gives 0, the value
    // UpdateClicked and DeleteClicked test for.
    SelectedNode = quint16(nodeList->currentRow() + 1);
    emit NodeSelected(SelectedNode);
}

void NodeListPanel::NodeListCheckClicked()
{
    // Sent before the row is checked, so a change or addition in progress ends even if the mark
    // itself is not stored.
    emit PendingDropped();
    const int k = nodeList->currentRow();
    // The section list is indexed by node number. With a size of 4, row 2 is node 3 and passes,
    // while row 3 would be node 4 and is refused.
    if (k < 0 || k + 1 >= station_.Sections().size())
        return;
    station_.SetTakesPart(k + 1, nodeList->Checked(k));
}

void NodeListPanel::SelectFileClicked()
{
    OpenDialogRequest request;
    request.defaultSuffix = QStringLiteral("ini");
    request.title = QStringLiteral("请选择配置文件");
    // The working folder's config folder: the program's own folder is /usr/bin once
    // installed, where no config file is.
    request.initialDir = QDir::toNativeSeparators(QDir(station_.WorkingFolder()).filePath(QStringLiteral("config")));
    request.filter = QStringLiteral("Text files(*.ini)|*.ini");

    const QString chosen = dialogs_.ChooseFile(request);
    // A cancelled dialog leaves the loaded file, the selection and the buttons as they were.
    if (chosen.isEmpty())
        return;
    station_.LoadConfig(chosen);
    emit FileLoaded();
    // The refilled list has no current item, so nothing is selected any more.
    SelectedNode = 0;
    updateButton->setEnabled(false);
    deleteButton->setEnabled(false);
}

void NodeListPanel::UpdateClicked()
{
    // The button can be enabled while no node is selected, since NodeListClicked enables it even
    // when the row is -1.
    if (SelectedNode == 0) {
        dialogs_.ShowMessage(QStringLiteral("Please select a node"));
        return;
    }
    emit ModifyRequested(SelectedNode);
}

void NodeListPanel::DeleteClicked()
{
    // A change or addition in progress is dropped before the question is asked, so answering no
    // does not bring it back.
    emit PendingDropped();
    // After "Select file" the selected node may name no section of the file now loaded.
    if (SelectedNode != 0 && SelectedNode < station_.Sections().size()
        && dialogs_.Confirm(QStringLiteral("Caution"), QStringLiteral("Are you sure you want to delete the node"))) {
        // A failed erase ends the handler here: the list is not reloaded and the buttons
        // stay enabled.
        station_.DeleteNode(SelectedNode);
    }
    // Reached after a refusal as well, so the operator has to click a node again before either
    // button works.
    deleteButton->setEnabled(false);
    updateButton->setEnabled(false);
}

void NodeListPanel::ShowCurrent(quint16 node)
{
    // The reload left the list without a current item. Setting it does not raise the
    // list click, which would clear the pending flags and reshow the node read-only.
    if (node >= 1 && node <= nodeList->count())
        nodeList->setCurrentRow(node - 1);
}


// Opens one trend window for several list rows. Rows without a node are skipped, and nothing opens
// if none remain.
void NodeListPanel::OpenNodesTrend(const std::vector<int>& items)
{
    std::vector<TrendLineNode> nodes;
    QStringList selection;
    for (const int item : items) {
        const int node = item + 1;
        if (item < 0 || node >= station_.Sections().size() || node > MaxNodes)
            continue;
        nodes.push_back(LineNodeOf(station_, node));
        // Sections are added together with the nodes, so both lists have the same length and
        // order.
        selection << station_.Sections()[node];
    }
    if (nodes.empty())
        return;
    QWidget* main = &dialogs_.Owner();
    // The clock and the list of nodes are passed as functions, so the window gets the present
    // state at each call and not a copy from the time it was opened.
    auto* window = new NodesTrendWindow(
        nodes, &station_.History(), [this] { return station_.clock.Now(); },
        [this] {
            std::vector<TrendLineNode> all;
            for (int node = 1; node <= station_.NodeCount(); ++node)
                all.push_back(LineNodeOf(station_, node));
            return all;
        },
        TrendViews(TrendViews::PathIn(station_.WorkingFolder())), selection, main);
    window->setAttribute(Qt::WA_DeleteOnClose);
    KeepAboveMainWindow(window, main);
    window->modal = dialogs_.seams.modal;
    // Kept so that ShowLoadedNodes can reach the window after a reload. The entry turns null when
    // the window closes and is removed at the next load.
    nodesTrendWindows.push_back(window);
    window->show();
}

// Opens the trend for the row the menu was opened on, choosing between several selected nodes, one
// typed node and one plain register.
void NodeListPanel::OpenTrend(int item)
{
    std::vector<int> selected;
    for (const QModelIndex& index : nodeList->selectionModel()->selectedRows())
        selected.push_back(index.row());
    // The selection model does not promise list order, so the rows are sorted to put the lines in
    // the order of the list.
    std::sort(selected.begin(), selected.end());
    // The selection counts only if the clicked row is part of it. With rows 0, 2 and 3 selected,
    // row 2 opens all three, while row 5 opens node 6 alone.
    if (selected.size() > 1 && std::find(selected.begin(), selected.end(), item) != selected.end()) {
        OpenNodesTrend(selected);
        return;
    }
    const int node = item + 1;
    if (item < 0 || node >= station_.Sections().size() || node > MaxNodes)
        return;
    const NodeRecord& record = station_.Nodes()[size_t(node)];
    // A typed node's values are engineering numbers (negative, with decimals, past
    // 65535): the trend of several nodes draws them on an axis fitted to them and titled
    // with the unit; a plain register keeps its trend as it always was.
    if (SetsValueKeys(record.value)) {
        OpenNodesTrend({item});
        return;
    }
    TrendNode trend{
        {station_.Sections()[node], record.node, record.address}, record.node_name, std::nullopt, std::nullopt};
    // The limits are drawn only for a custom analog alarm, both modes being 0. Otherwise they stay
    // unset, which differs from a limit of 0.
    if (record.alarm_mode == 0 && record.data_mode == 0) {
        trend.lowerLimit = record.lower_limit;
        trend.upperLimit = record.upper_limit;
    }
    QWidget* main = &dialogs_.Owner();
    // This window is not added to nodesTrendWindows, so a reload does not mark its node as
    // removed.
    auto* window = new TrendWindow(
        trend, &station_.History(), [this] { return station_.clock.Now(); }, main);
    window->setAttribute(Qt::WA_DeleteOnClose);
    KeepAboveMainWindow(window, main);
    window->modal = dialogs_.seams.modal;
    window->show();
}

// Built anew on each call, so the statistics window can follow a reload of the nodes.
std::vector<StatisticsNode> NodeListPanel::StatisticsNodes() const
{
    std::vector<StatisticsNode> nodes;
    for (int node = 1; node <= station_.NodeCount(); ++node)
        nodes.push_back({station_.Sections()[node], station_.Nodes()[size_t(node)].node_name});
    return nodes;
}

void NodeListPanel::OpenStatistics()
{
    // One window serves all nodes: an open one is brought to the front, and a new one is made only
    // after the old one was closed. This needs a pointer that turns null when the window deletes
    // itself.
    if (!statisticsWindow) {
        QWidget* main = &dialogs_.Owner();
        statisticsWindow = new StatisticsWindow(
            station_.Statistics(), [this] { return StatisticsNodes(); }, station_.ResponseTimeout(), main);
        statisticsWindow->setAttribute(Qt::WA_DeleteOnClose);
        KeepAboveMainWindow(statisticsWindow, main);
    }
    statisticsWindow->show();
    statisticsWindow->raise();
    statisticsWindow->activateWindow();
}

void NodeListPanel::OpenValues()
{
    // The window is made again after closing, but on the same valuesModel.
    if (!valuesWindow) {
        QWidget* main = &dialogs_.Owner();
        valuesWindow = new ValuesWindow(valuesModel, main);
        valuesWindow->setAttribute(Qt::WA_DeleteOnClose);
        KeepAboveMainWindow(valuesWindow, main);
    }
    valuesWindow->show();
    valuesWindow->raise();
    valuesWindow->activateWindow();
}

void NodeListPanel::OpenTraffic()
{
    // As with the other single windows, a second request raises the open window instead of making
    // another.
    if (!trafficWindow) {
        QWidget* main = &dialogs_.Owner();
        trafficWindow = new TrafficWindow(station_.Frames(), dialogs_, main);
        trafficWindow->setAttribute(Qt::WA_DeleteOnClose);
        KeepAboveMainWindow(trafficWindow, main);
    }
    trafficWindow->show();
    trafficWindow->raise();
    trafficWindow->activateWindow();
}
