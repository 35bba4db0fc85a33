/*
 * Lets the operator read a block of registers or bits by hand and open the write dialog, blank or
 * filled from a listed line. A read goes from the fields to the station, and its lines come back
 * through a callback that emits Listed. OpenWriteFor works from the station's stored values, not
 * from the listed text. Both ways into the dialog fill writeTarget first and end in
 * OpenWriteDialog. The station's signals for port, run and mode decide whether the buttons are
 * enabled and the panel is shown.
 */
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

// The fields are made before their labels, since each label takes its field as buddy.
ManualPanel::ManualPanel(Station& station, Dialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs)
{
    PlacePanel(this, "manualPanel", QString(), 368, 160, 641, 129);
    readSlaveEdit = MakeEdit(this, "readSlaveEdit", QStringLiteral("1"), 170, 14, 90, 22);
    readFunctionBox = MakeCombo(this, "readFunctionBox",
                                {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04")},
                                true, 170, 46, 90, 22);
    // MakeCombo leaves the box without a choice, so the default is set here.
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
    showAsBox = MakeCombo(this, "showAsBox", ShowAsNames(), false, 551, 89, 82, 22);
    showAsBox->setCurrentIndex(0);
    showAsLabel = MakeLabel(this, "showAsLabel", QStringLiteral("Show as"), 494, 91, 55, 18, showAsBox);
    EnableButtons(false);
    MainAction(blockReadButton);
    MainAction(writeButton);
    setVisible(false);

    connect(blockReadButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { BlockReadClicked(); }); });
    connect(writeButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { WriteClicked(); }); });
    connect(showAsBox, &QComboBox::activated, this, [this] { dialogs_.Guard([this] { ShowAsChosen(); }); });
    connect(&station_, &Station::PortOpened, this, [this] { EnableButtons(true); });
    connect(&station_, &Station::PortClosed, this, [this] {
        showAsBox = MakeCombo(this, "showAsBox", ShowAsNames(), false, 551, 89, 82, 22);
    showAsBox->setCurrentIndex(0);
    showAsLabel = MakeLabel(this, "showAsLabel", QStringLiteral("Show as"), 494, 91, 55, 18, showAsBox);
    EnableButtons(false);
        setVisible(false);
    });
    // No manual access while a run goes.
    connect(&station_, &Station::RunStarted, this, [this] { EnableButtons(false); });
    connect(&station_, &Station::RunEnded, this, [this] { EnableButtons(true); });
    // Taking any other mode hides the panel again.
    connect(&station_, &Station::ModeTaken, this,
            [this](Station::Mode mode) { setVisible(mode == Station::Mode::UserRead); });
    for (QLineEdit* field : {readSlaveEdit, readStartEdit, readQuantityEdit})
        WatchKeys(field, this);
}

bool ManualPanel::eventFilter(QObject* watched, QEvent* event)
{
    // True keeps the key from reaching the field. The function box is not among the filtered
    // fields; its text goes to the station as typed.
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
    // The texts go unconverted; the station names the field it refuses, or None.
    const BlockField refused = station_.BlockRead(readSlaveEdit->text(), readStartEdit->text(),
                                                  readQuantityEdit->text(), readFunctionBox->currentText(),
                                                  [this](const QStringList& lines) { emit Listed(lines); },
                                                  CurrentShowAs());
    if (refused == BlockField::None)
        return;
    // The function box is the default, so the Function case needs no line of its own, and None has
    // already returned.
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

ShowAs ManualPanel::CurrentShowAs() const
{
    ShowAs showAs;
    ParseShowAs(showAsBox->currentText(), showAs);
    return showAs;
}

void ManualPanel::ShowAsChosen()
{
    // Only the listing changes: no request, no log line. A failed read's line stays.
    const Station::BlockReading& last = station_.LastBlockRead();
    // A bit listing has one bit to a line whatever the form, so it is not listed again.
    if (last.ok && !IsBitCommand(last.function))
        emit Listed(ListingLines(last.function, last.start, last.values, CurrentShowAs()));
}

void ManualPanel::WriteClicked()
{
    // The type and text are cleared because an earlier OpenWriteFor may have left its own; slave,
    // register and value keep their last contents.
    writeTarget.blank = true;
    writeTarget.type = {};
    writeTarget.valueText.clear();
    OpenWriteDialog();
}

void ManualPanel::OpenWriteFor(int index)
{
    const Station::BlockReading& last = station_.LastBlockRead();
    // A listing of bits: the line's coil. Else registers, a line holding one or two.
    const bool bits = last.ok && IsBitCommand(last.function);
    // ShowAsChosen lists a good register read again at each choice, so the form chosen now is the
    // one the lines are in.
    const ShowAs showAs = CurrentShowAs();
    const int offset = bits ? index : index * RegistersPerLine(showAs);
    // Without a selected line there is no register to show.
    if (index < 0 || offset >= (bits ? int(last.values.size()) : int(station_.BlockValues().size())))
        return;
    writeTarget.blank = false;
    // The fields as they are now, not as they were at the read; an empty field or one
    // beyond 32 bits fails its conversion and the dialog is not opened.
    writeTarget.slave = StrToInt(readSlaveEdit->text());
    // 32-bit arithmetic as the field's type has it: a start near the top wraps round to
    // a negative register, which the dialog refuses to write.
    writeTarget.reg = int(quint32(offset) + quint32(StrToInt(readStartEdit->text())));
    if (bits) {
        writeTarget.type = {true};
        writeTarget.value = last.values[size_t(offset)] ? 1 : 0;
        writeTarget.valueText.clear();
    } else {
        const auto& values = station_.BlockValues();
        const ValueKeys keys = KeysOf(showAs);
        writeTarget.type = {false, keys.data_type, keys.word_order};
        writeTarget.value = values[size_t(offset)];
        writeTarget.valueText.clear();
        if (showAs.kind == ShowAs::Kind::Signed)
            writeTarget.valueText = RegisterText(values[size_t(offset)], showAs.kind);
        else if (RegistersPerLine(showAs) == 2 && size_t(offset) + 1 < values.size())
            writeTarget.valueText = PairText(std::span<const quint16, 2>(values.data() + offset, 2), showAs);
    }
    OpenWriteDialog();
}

void ManualPanel::OpenWriteDialog()
{
    // The dialog lives until this method returns; writeTarget is a member and outlasts it.
    WriteDialog dialog(station_, dialogs_, writeTarget);
    RunModal(dialog, dialogs_.seams.modal);
}
