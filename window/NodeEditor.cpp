// The buttons that change the node list: "Updata" opens the selected node for change in
// the editor, "Delete" erases it.
#include "window/MainWindow.h"

#include "window/NodeListBox.h"

void MainWindow::UpdateClicked()
{
    if (SelectedNode == 0) {
        dialogs.ShowMessage(QStringLiteral("Please select a node"));
        return;
    }
    nodeEditor->Modify(SelectedNode);
}

void MainWindow::DeleteClicked()
{
    nodeEditor->DropPending();
    // After "Select file" the selected node may name no section of the file now loaded.
    if (SelectedNode != 0 && SelectedNode < station.Sections().size()
        && dialogs.Confirm(QStringLiteral("Caution"), QStringLiteral("Are you sure you want to delete the node"))) {
        // A failed erase ends the handler here: the list is not reloaded and the buttons
        // stay enabled.
        station.DeleteNode(SelectedNode);
    }
    deleteButton->setEnabled(false);
    updateButton->setEnabled(false);
}
