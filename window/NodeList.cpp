#include "window/MainWindow.h"

#include "window/NodeListBox.h"

void MainWindow::NodeListClicked()
{
    updateButton->setEnabled(true);
    deleteButton->setEnabled(true);
    SelectedNode = quint16(nodeList->currentRow() + 1);
    ModifyPending = false;
    AddPending = false;
    ShowNode(SelectedNode, false);
    GreyAlarmLabels();
}

void MainWindow::NodeListCheckClicked()
{
    ModifyPending = false;
    AddPending = false;
    const int k = nodeList->currentRow();
    if (k < 0 || k + 1 >= station.Sections().size())
        return;
    const int flag = nodeList->Checked(k) ? 1 : 0;
    station.Config().WriteInteger(station.Sections()[k + 1], QStringLiteral("run_read_flag"), flag);
    station.Nodes()[k + 1].run_read_flag = quint16(flag);
}
