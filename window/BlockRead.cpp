// "User-defined read": reads a run of registers of one slave and lists them one per
// line in blockList and in the event log; the values stay in ReadValues for the write
// dialog.
#include "link/LineThread.h"
#include "manual/BlockRequest.h"
#include "polling/LogColours.h"
#include "window/MainWindow.h"

#include <QScopeGuard>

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

// Each line is selected as it is added, so that the newest line is the selected one.
void AddListing(MainWindow& form, const QString& line)
{
    form.blockList->addItem(line);
    form.blockList->setCurrentRow(form.blockList->count() - 1);
    form.LogPlain(line);
}

} // namespace

void MainWindow::BlockReadClicked()
{
    // One press, one job: a press while the last read is in flight is not taken.
    if (BlockReadJob)
        return;
    if (!station.PortOpen()) {
        ShowMessage(QStringLiteral("Plese Open serial port"));
        return;
    }
    // The scheduler's tick runs exactly while a run is in progress; the line is its.
    if (runTick->isActive()) {
        ShowMessage(QStringLiteral("Plese read after stop running"));
        return;
    }
    const BlockRequest request = CheckBlockRead(readSlaveEdit->text(), readStartEdit->text(), readQuantityEdit->text(),
                                                readFunctionBox->currentText());
    if (request.refused != BlockField::None) {
        ShowMessage(request.message);
        FieldOf(*this, request.refused)->setFocus();
        return;
    }

    BlockReadJob = true;
    station.Line().Run(
        [request](ModbusLine& line) {
            return line.Read(request.function, request.slave, request.start, request.quantity);
        },
        [this, request](LineResult result) {
            BlockReadJob = false;
            station.Statistics().CountManual(result.requests, true, station.clock.Now());
            // The listing goes to the history as one batch, however it ends.
            const auto commit = qScopeGuard([this] { station.CommitHistory(); });
            Guard([&] { ListBlockRead(request, result); });
        });
}

void MainWindow::ListBlockRead(const BlockRequest& request, const LineResult& result)
{
    blockList->clear();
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
