// The main window's handlers of manual access: the block read's button, list and key
// filters (window/BlockRead.cpp), and the two ways into the write dialog: "Updata" opens
// it empty, a double-click on a line of the block-read list opens it for that line's
// register.
#include "window/MainWindow.h"

#include "base/Convert.h"
#include "window/StationWindows.h"
#include "window/WriteDialog.h"

void MainWindow::WriteClicked()
{
    WriteBlank = 1;
    OpenWriteDialog();
}

void MainWindow::OpenWriteFor(int index)
{
    // Without a selected line there is no register to show.
    if (index < 0 || index >= int(station.BlockValues().size()))
        return;
    WriteBlank = 0;
    // The fields as they are now, not as they were at the read; an empty field or one
    // beyond 32 bits fails its conversion and the dialog is not opened.
    WriteSlave = StrToInt(readSlaveEdit->text());
    // 32-bit arithmetic as the field's type has it: a start near the top wraps round to
    // a negative register, which the dialog refuses to write.
    WriteRegister = int(quint32(index) + quint32(StrToInt(readStartEdit->text())));
    WriteValue = station.BlockValues()[size_t(index)];
    OpenWriteDialog();
}

void MainWindow::OpenWriteDialog()
{
    WriteDialog dialog(*this);
    RunModal(dialog, dialogs.seams.modal);
}

void MainWindow::ConnectManualHandlers()
{
    Bind(blockReadButton, &QPushButton::clicked, &MainWindow::BlockReadClicked);
    Bind(writeButton, &QPushButton::clicked, &MainWindow::WriteClicked);
    connect(outputPanel, &OutputPanel::BlockLineChosen, this, [this](int index) { OpenWriteFor(index); });
    AddKeyFilter(readSlaveEdit, &MainWindow::ReadSlaveEditKeyPress);
    AddKeyFilter(readStartEdit, &MainWindow::ReadStartEditKeyPress);
    AddKeyFilter(readQuantityEdit, &MainWindow::ReadQuantityEditKeyPress);
}
