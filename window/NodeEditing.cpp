// The editor's steps: the list's selection shown, "Updata" and "Add" opening the editor,
// "Save" writing the node.
#include "config/IniFile.h"
#include "window/Dialogs.h"
#include "window/NodeEditorPanel.h"

#include <QPushButton>

namespace {

const QString NodeSectionPrefix = QStringLiteral("node_info");

} // namespace

bool NodeEditorPanel::RefuseFullList()
{
    // The node table holds 200 nodes: a node beyond them could never be shown or run.
    if (station_.Sections().size() - 1 < MaxNodes)
        return false;
    dialogs_.ShowMessage(QStringLiteral("The node list is full, %1 nodes at most").arg(MaxNodes));
    return true;
}

void NodeEditorPanel::ShowSelected(quint16 node)
{
    DropPending();
    ShowNode(node, false);
    GreyAlarmLabels();
}

void NodeEditorPanel::ShowBlank()
{
    ShowNode(0, false);
    GreyAlarmLabels();
}

void NodeEditorPanel::DropPending()
{
    ModifyPending = false;
    AddPending = false;
}

void NodeEditorPanel::Modify(quint16 node)
{
    saveButton->setEnabled(true);
    ModifyPending = true;
    AddPending = false;
    ShowNode(node, true);
    UpdateAlarmControls();
}

void NodeEditorPanel::AddClicked()
{
    // "Save" is enabled before the refusals below, and stays enabled after them.
    saveButton->setEnabled(true);
    if (!station_.ConfigValid()) {
        dialogs_.ShowMessage(QStringLiteral("Config file open error, Please re doing"));
        return;
    }
    if (RefuseFullList())
        return;
    AddPending = true;
    ModifyPending = false;
    emit AddStarted();
    ShowNode(0, true);
    UpdateAlarmControls();
}

void NodeEditorPanel::SaveClicked()
{
    if (!ModifyPending && !AddPending) {
        dialogs_.ShowMessage(QStringLiteral("Please select Modify or Add"));
        return;
    }
    // A conversion or write error ends this handler before "Save" is disabled, so that
    // a corrected input can be saved at once.
    if (ModifyPending) {
        const quint16 node = selectedNode_();
        ModifyNode(node);
        emit Modified(node);
        saveButton->setEnabled(false);
    }
    if (AddPending) {
        // "Select file" between "Add" and "Save" may have loaded a full list.
        if (!RefuseFullList()) {
            // "node_info" + the section count; after a node in the middle was deleted that
            // name can belong to another node, whose keys must not be overwritten. The
            // file is read afresh, so that a section added outside the station counts too.
            const IniFile onDisk(station_.Config().FileName());
            qsizetype number = station_.Sections().size();
            while (onDisk.SectionExists(NodeSectionPrefix + QString::number(number)))
                ++number;
            NewSectionName = NodeSectionPrefix + QString::number(number);
            AddNode();
        }
        saveButton->setEnabled(false);
    }
}
