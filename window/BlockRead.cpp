// "User-defined read": reads a run of registers of one slave and lists them one per
// line in ListBox1 and in the event log; the values stay in ReadValues for the write
// dialog.
#include "link/LineThread.h"
#include "manual/BlockRequest.h"
#include "polling/LogColours.h"
#include "window/MainWindow.h"

#include <QScopeGuard>

namespace {

QWidget* FieldOf(TForm1& form, BlockField field)
{
    switch (field) {
    case BlockField::Edit12: return form.Edit12;
    case BlockField::Edit2: return form.Edit2;
    case BlockField::Edit3: return form.Edit3;
    case BlockField::ComboBox6:
    case BlockField::None: break;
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
    // One press, one job: a press while the last read is in flight is not taken.
    if (BlockReadJob)
        return;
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

    BlockReadJob = true;
    Line->Run(
        [request](ModbusLine& line) {
            return line.Read(request.function, request.slave, request.start, request.quantity);
        },
        [this, request](LineResult result) {
            BlockReadJob = false;
            Statistics.CountManual(result.requests, true, HistoryNow());
            // The listing goes to the history as one batch, however it ends.
            const auto commit = qScopeGuard([this] { CommitHistory(); });
            Guard([&] { ListBlockRead(request, result); });
        });
}

void TForm1::ListBlockRead(const BlockRequest& request, const LineResult& result)
{
    ListBox1->clear();
    if (!result.Ok()) {
        // ReadValues keeps the values of the last read that succeeded.
        AddListing(*this, QStringLiteral("Data:read failure"));
        LogEntry(Stamp(StampForm::Failed), FailureText(result.Failure()), LogColour::Maroon);
        return;
    }
    for (int k = 0; k < request.quantity; ++k) {
        const quint16 value = result.values[size_t(k)];
        ReadValues[size_t(k)] = value;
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
