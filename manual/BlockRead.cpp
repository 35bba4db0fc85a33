// "User-defined read": reads a run of registers of one slave and lists them one per
// line in ListBox1 and in the event log; the values stay in ReadValues for the write
// dialog.
#include "app/TForm1.h"
#include "link/mbrtu.h"
#include "manual/BlockRequest.h"

#include <QScopeGuard>
#include <array>

namespace {

QWidget* FieldOf(TForm1& form, BlockField field)
{
    switch (field) {
    case BlockField::Edit12:
        return form.Edit12;
    case BlockField::Edit2:
        return form.Edit2;
    case BlockField::Edit3:
        return form.Edit3;
    case BlockField::ComboBox6:
    case BlockField::None:
        break;
    }
    return form.ComboBox6;
}

// Each line is selected as it is added, so that the newest line is the selected one.
void AddListing(TForm1& form, const QString& line)
{
    form.ListBox1->addItem(line);
    form.ListBox1->setCurrentRow(form.ListBox1->count() - 1);
    form.LogPlain(line);
}

} // namespace

void TForm1::BitBtn1Click()
{
    if (!PortOpen) {
        ShowMessage(QStringLiteral("Plese Open serial port"));
        return;
    }
    // The scheduler's tick runs exactly while a run is in progress; the line is its.
    if (Timer1->isActive()) {
        ShowMessage(QStringLiteral("Plese read after stop running"));
        return;
    }
    const BlockRequest request = CheckBlockRead(Edit12->text(), Edit2->text(), Edit3->text(), ComboBox6->currentText());
    if (request.refused != BlockField::None) {
        ShowMessage(request.message);
        FieldOf(*this, request.refused)->setFocus();
        return;
    }

    // The listing goes to the history as one batch, however the read ends.
    const auto commit = qScopeGuard([this] { CommitHistory(); });
    std::array<int32_t, ReadValuesSize> buffer{};
    const int result = request.function == 3
        ? mbrtufcn03(PortNumber, request.slave, request.start, request.quantity, buffer.data())
        : mbrtufcn04(PortNumber, request.slave, request.start, request.quantity, buffer.data());
    ListBox1->clear();
    if (result == -1) {
        // ReadValues keeps the values of the last read that succeeded.
        AddListing(*this, QStringLiteral("Data:read failure"));
        return;
    }
    for (int k = 0; k < request.quantity; ++k) {
        const quint16 value = quint16(buffer[k] & 0xFFFF);
        ReadValues[k] = value;
        AddListing(*this, ListingLine(request.start + k, value));
    }
}

void TForm1::Edit12KeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void TForm1::Edit2KeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void TForm1::Edit3KeyPress(QChar& Key)
{
    DigitsOnly(Key);
}
