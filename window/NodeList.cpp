#include "window/MainWindow.h"

#include "window/NodeListBox.h"

void TForm1::CheckListBox1Click()
{
    BitBtn10->setEnabled(true);
    BitBtn11->setEnabled(true);
    SelectedNode = quint16(CheckListBox1->currentRow() + 1);
    ModifyPending = false;
    AddPending = false;
    ShowNode(SelectedNode, false);
    GreyAlarmLabels();
}

void TForm1::CheckListBox1ClickCheck()
{
    ModifyPending = false;
    AddPending = false;
    const int k = CheckListBox1->currentRow();
    if (k < 0 || k + 1 >= SectionList.size())
        return;
    const int flag = CheckListBox1->Checked(k) ? 1 : 0;
    ConfigFile->WriteInteger(SectionList[k + 1], QStringLiteral("run_read_flag"), flag);
    NodeTable[k + 1].run_read_flag = quint16(flag);
}
