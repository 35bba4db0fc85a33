#include "window/ManualPanel.h"

#include "base/Convert.h"
#include "manual/BlockRequest.h"
#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"
#include "window/StationWindows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ManualPanel::ManualPanel(Station& station, Dialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs)
{
    PlacePanel(this, "manualPanel", QString(), 368, 160, 641, 129);
    readSlaveEdit = MakeEdit(this, "readSlaveEdit", QStringLiteral("1"), 170, 14, 90, 22);
    readFunctionBox = MakeCombo(this, "readFunctionBox", {QStringLiteral("03"), QStringLiteral("04")}, true, 170, 46,
                                90, 22);
    SetComboText(readFunctionBox, QStringLiteral("03"));
    readStartEdit = MakeEdit(this, "readStartEdit", QStringLiteral("0"), 470, 14, 90, 22);
    readQuantityEdit = MakeEdit(this, "readQuantityEdit", QStringLiteral("20"), 470, 46, 90, 22);
    readSlaveLabel = MakeLabel(this, "readSlaveLabel", QStringLiteral("Modbus address"), 12, 16, 150, 18,
                               readSlaveEdit);
    readFunctionLabel = MakeLabel(this, "readFunctionLabel", QStringLiteral("Function code"), 12, 48, 150, 18,
                                  readFunctionBox);
    readStartLabel = MakeLabel(this, "readStartLabel", QStringLiteral("Register start address"), 300, 16, 160, 18,
                               readStartEdit);
    readQuantityLabel = MakeLabel(this, "readQuantityLabel", QStringLiteral("Register quantity"), 300, 48, 160, 18,
                                  readQuantityEdit);
    blockReadButton = MakeButton(this, "blockReadButton", QStringLiteral("User-defined read"), 170, 84, 150, 32);
    writeButton = MakeButton(this, "writeButton", QStringLiteral("Updata"), 360, 84, 120, 32);
    EnableButtons(false);
    MainAction(blockReadButton);
    MainAction(writeButton);
    setVisible(false);

    connect(blockReadButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { BlockReadClicked(); }); });
    connect(writeButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { WriteClicked(); }); });
    connect(&station_, &Station::PortOpened, this, [this] { EnableButtons(true); });
    connect(&station_, &Station::PortClosed, this, [this] {
        EnableButtons(false);
        setVisible(false);
    });
    // No manual access while a run goes.
    connect(&station_, &Station::RunStarted, this, [this] { EnableButtons(false); });
    connect(&station_, &Station::RunEnded, this, [this] { EnableButtons(true); });
    connect(&station_, &Station::ModeTaken, this,
            [this](Station::Mode mode) { setVisible(mode == Station::Mode::UserRead); });
    for (QLineEdit* field : {readSlaveEdit, readStartEdit, readQuantityEdit})
        WatchKeys(field, this);
}

bool ManualPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == readSlaveEdit || watched == readStartEdit || watched == readQuantityEdit)
        return DropsKey(*event, DigitsOnly);
    return QGroupBox::eventFilter(watched, event);
}

void ManualPanel::EnableButtons(bool enabled)
{
    blockReadButton->setEnabled(enabled);
    writeButton->setEnabled(enabled);
}

void ManualPanel::BlockReadClicked()
{
    const BlockField refused = station_.BlockRead(readSlaveEdit->text(), readStartEdit->text(),
                                                  readQuantityEdit->text(), readFunctionBox->currentText(),
                                                  [this](const QStringList& lines) { emit Listed(lines); });
    if (refused == BlockField::None)
        return;
    QWidget* field = readFunctionBox;
    switch (refused) {
    case BlockField::Slave: field = readSlaveEdit; break;
    case BlockField::Start: field = readStartEdit; break;
    case BlockField::Quantity: field = readQuantityEdit; break;
    case BlockField::Function:
    case BlockField::None: break;
    }
    field->setFocus();
}

void ManualPanel::WriteClicked()
{
    writeTarget.blank = true;
    OpenWriteDialog();
}

void ManualPanel::OpenWriteFor(int index)
{
    // Without a selected line there is no register to show.
    if (index < 0 || index >= int(station_.BlockValues().size()))
        return;
    writeTarget.blank = false;
    // The fields as they are now, not as they were at the read; an empty field or one
    // beyond 32 bits fails its conversion and the dialog is not opened.
    writeTarget.slave = StrToInt(readSlaveEdit->text());
    // 32-bit arithmetic as the field's type has it: a start near the top wraps round to
    // a negative register, which the dialog refuses to write.
    writeTarget.reg = int(quint32(index) + quint32(StrToInt(readStartEdit->text())));
    writeTarget.value = station_.BlockValues()[size_t(index)];
    OpenWriteDialog();
}

void ManualPanel::OpenWriteDialog()
{
    WriteDialog dialog(station_, dialogs_, writeTarget);
    RunModal(dialog, dialogs_.seams.modal);
}
