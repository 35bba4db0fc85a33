// "User-defined read": the station reads a run of registers of one slave; the list shows
// them one per line, as the log does.
#include "manual/BlockRequest.h"
#include "window/MainWindow.h"

namespace {

QWidget* FieldOf(MainWindow& form, BlockField field)
{
    switch (field) {
    case BlockField::Slave: return form.readSlaveEdit;
    case BlockField::Start: return form.readStartEdit;
    case BlockField::Quantity: return form.readQuantityEdit;
    case BlockField::Function:
    case BlockField::None: break;
    }
    return form.readFunctionBox;
}

} // namespace

void MainWindow::BlockReadClicked()
{
    const BlockField refused = station.BlockRead(
        readSlaveEdit->text(), readStartEdit->text(), readQuantityEdit->text(), readFunctionBox->currentText(),
        [this](const QStringList& lines) { outputPanel->ListBlockRead(lines); });
    if (refused != BlockField::None)
        FieldOf(*this, refused)->setFocus();
}

void MainWindow::ReadSlaveEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::ReadStartEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::ReadQuantityEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}
