#pragma once
// "Command List": the node list with its check marks, "Select file", "Add", "Updata" and
// "Delete", and the list's menu with "Trend…", "Statistics…", "Values…", "Alarms…" and
// "Traffic…". The list shows the
// station's node table as loaded; the node editor shows what the list selects, through
// the signals below, which the shell connects.
#include "station/Station.h"
#include "window/NodeListBox.h"
#include "window/NodeListMenu.h"
#include "window/NodesTrendWindow.h"
#include "window/StatisticsWindow.h"
#include "window/ValuesWindow.h"
#include "window/TrafficWindow.h"

#include <QGroupBox>
#include <QPointer>
#include <vector>

class Dialogs;
class QPushButton;

class NodeListPanel : public QGroupBox {
    Q_OBJECT
public:
    NodeListPanel(Station& station, Dialogs& dialogs, QWidget* parent);

    NodeListBox* nodeList;
    QPushButton *selectFileButton, *addButton, *updateButton, *deleteButton;
    NodeListMenu* nodeListMenu;
    QPointer<StatisticsWindow> statisticsWindow;
    // The nodes' last values, kept from start-up for the "Values" window.
    ValuesModel* valuesModel;
    QPointer<ValuesWindow> valuesWindow;
    QPointer<TrafficWindow> trafficWindow;

    // The node selected in the list, 1 for the first; 0: none.
    quint16 SelectedNode = 0;

    void NodeListClicked();
    void NodeListCheckClicked();
    void SelectFileClicked();
    void UpdateClicked();
    void DeleteClicked();
    // Opens the trend of node list item `item`; of the selected items together when it is
    // one of several selected.
    void OpenTrend(int item);
    void OpenNodesTrend(const std::vector<int>& items);
    std::vector<QPointer<NodesTrendWindow>> nodesTrendWindows;
    // The node list as the statistics name it.
    std::vector<StatisticsNode> StatisticsNodes() const;
    // "Statistics…": one window, whichever node was clicked.
    void OpenStatistics();
    // "Values…": one window, whichever node was clicked.
    void OpenValues();
    // "Traffic…": one window for the line's frames.
    void OpenTraffic();

    // "Add" opened a blank node: nothing is selected any more.
    void ForgetSelection() { SelectedNode = 0; }
    // Node `node` was saved: it is the current item again.
    void ShowCurrent(quint16 node);

signals:
    // The operator selected node `node`; the editor shows it.
    void NodeSelected(quint16 node);
    // A step of the list ends any change or addition begun in the editor.
    void PendingDropped();
    // Another file was loaded.
    void FileLoaded();
    // "Updata" for node `node`.
    void ModifyRequested(quint16 node);
    // "Add".
    void AddRequested();

private:
    void ShowLoadedNodes();

    Station& station_;
    Dialogs& dialogs_;
};
