/*
 * Passes a configuration's path to the station, and separately fills the caption and the node list
 * from the station's nodes, counted from 1.
 */
#include "window/MainWindow.h"

#include "window/NodeListBox.h"

void MainWindow::LoadConfig(const QString& path)
{
    station.LoadConfig(path);
}

void MainWindow::ShowLoadedConfig()
{
    const FormSettings& settings = station.Settings();
    setWindowTitle(settings.caption);
    nodeList->clear();
    const NodeTableType& nodes = station.Nodes();
    for (int k = 1; k <= station.NodeCount(); ++k)
        nodeList->AddItem(nodes[size_t(k)].node_name, nodes[size_t(k)].run_read_flag == 1);
}
