/*
 * Handles the main window's node list: a click opens that node in the editor, a changed check mark
 * sets whether it takes part.
 */
#include "window/MainWindow.h"

#include "window/NodeListBox.h"

void MainWindow::NodeListClicked()
{
    updateButton->setEnabled(true);
    deleteButton->setEnabled(true);
    SelectedNode = quint16(nodeList->currentRow() + 1);
    nodeEditor->ShowSelected(SelectedNode);
}

void MainWindow::NodeListCheckClicked()
{
    nodeEditor->DropPending();
    const int k = nodeList->currentRow();
    if (k < 0 || k + 1 >= station.Sections().size())
        return;
    station.SetTakesPart(k + 1, nodeList->Checked(k));
}
