// The buttons that change the node list: "Updata" opens the selected node for change,
// "Add" opens a blank editor, "Save" writes the node, "Delete" erases it; and the digit
// filters of the editor's numeric fields.
#include "window/MainWindow.h"

#include "window/NodeListBox.h"

namespace {

const QString NodeSectionPrefix = QStringLiteral("node_info");

// The node table holds 200 nodes: a node beyond them could never be shown or run.
bool RefuseFullList(MainWindow& form)
{
    if (form.station.Sections().size() - 1 < MaxNodes)
        return false;
    form.dialogs.ShowMessage(QStringLiteral("The node list is full, %1 nodes at most").arg(MaxNodes));
    return true;
}

} // namespace

void MainWindow::UpdateClicked()
{
    if (SelectedNode == 0) {
        dialogs.ShowMessage(QStringLiteral("Please select a node"));
        return;
    }
    saveButton->setEnabled(true);
    ModifyPending = true;
    AddPending = false;
    ShowNode(SelectedNode, true);
    UpdateAlarmControls();
}

void MainWindow::AddClicked()
{
    // "Save" is enabled before the refusals below, and stays enabled after them.
    saveButton->setEnabled(true);
    if (!station.ConfigValid()) {
        dialogs.ShowMessage(QStringLiteral("Config file open error, Please re doing"));
        return;
    }
    if (RefuseFullList(*this))
        return;
    AddPending = true;
    ModifyPending = false;
    SelectedNode = 0;
    ShowNode(0, true);
    UpdateAlarmControls();
}

void MainWindow::SaveClicked()
{
    if (!ModifyPending && !AddPending) {
        dialogs.ShowMessage(QStringLiteral("Please select Modify or Add"));
        return;
    }
    // A conversion or write error ends this handler before "Save" is disabled, so that
    // a corrected input can be saved at once.
    if (ModifyPending) {
        ModifyNode(SelectedNode);
        // The reload left the list without a current item. Setting it does not raise the
        // list click, which would clear the pending flags and reshow the node read-only.
        if (SelectedNode >= 1 && SelectedNode <= nodeList->count())
            nodeList->setCurrentRow(SelectedNode - 1);
        saveButton->setEnabled(false);
    }
    if (AddPending) {
        // "Select file" between "Add" and "Save" may have loaded a full list.
        if (!RefuseFullList(*this)) {
            // "node_info" + the section count; after a node in the middle was deleted that
            // name can belong to another node, whose keys must not be overwritten. The
            // file is read afresh, so that a section added outside the station counts too.
            const IniFile onDisk(station.Config().FileName());
            qsizetype number = station.Sections().size();
            while (onDisk.SectionExists(NodeSectionPrefix + QString::number(number)))
                ++number;
            NewSectionName = NodeSectionPrefix + QString::number(number);
            AddNode();
        }
        saveButton->setEnabled(false);
    }
}

void MainWindow::DeleteClicked()
{
    ModifyPending = false;
    AddPending = false;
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

void MainWindow::NodeSlaveEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::NodeFunctionEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::NodeRegisterEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::LowerLimitEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::UpperLimitEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::DataTypeRegisterEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::NoNcTypeRegisterEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::LowerLimitRegisterEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::UpperLimitRegisterEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}
