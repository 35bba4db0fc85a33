#include "base/Convert.h"
#include "polling/RunTimer.h"
#include "window/MainWindow.h"

#include <QScopeGuard>
#include <limits>
#include <utility>

namespace {

constexpr qint64 MsPerSecond = 1000;
constexpr qint64 MsPerHour = 3600000;
constexpr qint64 LongestInterval = std::numeric_limits<quint32>::max();

// The run fields: checked at Start, so that no tick can fail on them later.
struct RunField {
    QLineEdit* edit;
    qint64 msPerUnit;
    const char* name;
};

// The field's number, or empty after telling the operator what is wrong with it.
std::optional<quint32> CheckRunField(MainWindow& form, const RunField& field)
{
    const QString text = field.edit->text();
    const QString name = QString::fromLatin1(field.name);
    std::optional<quint32> result;
    if (text.isEmpty()) {
        form.ShowMessage(name + QStringLiteral(" cannot be empty"));
    } else {
        const qint64 value = StrToInt(text);
        const qint64 largest = LongestInterval / field.msPerUnit;
        if (value < 0 || value > largest)
            form.ShowMessage(QStringLiteral("%1 error Please input 0 ~ %2").arg(name).arg(largest));
        else
            result = quint32(value * field.msPerUnit);
    }
    if (!result)
        field.edit->setFocus();
    return result;
}

// The number of nodes the tick walks over, taken afresh each time.
int NodeCount(const MainWindow& form)
{
    return std::clamp(int(form.SectionList.size()) - 1, 0, MaxNodes);
}

// Arms a pause, or opens its gate at once when the pause is 0.
void Pause(RunTimer* timer, bool& gate, const QLineEdit* field, bool closeGate)
{
    const quint32 ms = quint32(StrToInt(field->text())) * quint32(MsPerSecond);
    if (ms == 0) {
        gate = true;
        return;
    }
    timer->Arm(ms);
    if (closeGate)
        gate = false;
}

} // namespace

void MainWindow::StartClicked()
{
    if (!PortOpen) {
        ShowMessage(QStringLiteral("Plese Open serial port"));
        return;
    }
    if (Running)
        return;
    // The pauses are converted again where the ticks use them; here they are only checked.
    if (!CheckRunField(*this, {nodePauseEdit, MsPerSecond, "Running interval of a single node"})
        || !CheckRunField(*this, {batchPauseEdit, MsPerSecond, "Running interval of batch nodes"}))
        return;
    const std::optional<quint32> runLength = CheckRunField(*this, {runHoursEdit, MsPerHour, "Total run time"});
    if (!runLength)
        return;

    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    for (QWidget* control : std::initializer_list<QWidget*>{blockReadButton, writeButton, openPortButton, nodePauseEdit,
                                                            batchPauseEdit, runHoursEdit})
        control->setEnabled(false);
    Running = true;
    ++RunId;
    runTick->start();
    if (*runLength != 0)
        runTime->Arm(*runLength);
    NodeGate = true;
    BatchGate = true;
    CurrentNode = 1;
}

void MainWindow::StopClicked()
{
    if (Running)
        EndRun();
}

void MainWindow::RunTick()
{
    // What the tick recorded goes to the history as one batch, however it ends.
    const auto commit = qScopeGuard([this] { CommitHistory(); });
    // The gate stays closed while a visit is in flight, and while a change of mode waits
    // for the line: such ticks do nothing. A tick that fell due during a visit is given
    // once when the visit ends, as a timer gives a tick it could not deliver.
    if (Visiting) {
        MissedTick = true;
        return;
    }
    if (ModeJobs > 0)
        return;
    if (!BatchGate)
        return;
    batchPause->stop();
    if (!NodeGate)
        return;
    nodePause->stop();

    const int n = NodeCount(*this);
    if (CurrentNode >= 1 && CurrentNode <= n && NodeTable[size_t(CurrentNode)].run_read_flag == 1) {
        NodeGate = false;
        Visiting = true;
        const int run = RunId;
        // The visit's outcome is logged and recorded like any other, also after a Stop;
        // the run goes on from it only when it is still the run that made the visit.
        VisitNode(CurrentNode, [this, run] {
            Visiting = false;
            const bool missed = std::exchange(MissedTick, false);
            Guard([this, run] {
                if (Running && run == RunId)
                    AfterVisit();
            });
            CommitHistory();
            if (missed && Running && run == RunId && runTick->isActive()) {
                runTick->start();
                Guard([this] { RunTick(); });
            }
        });
        return;
    }
    AfterVisit();
}

void MainWindow::AfterVisit()
{
    // The pause counts from the end of the read; after a node that was not read the
    // gate is still open, so the next tick stops nodePause again and moves on.
    Pause(nodePause, NodeGate, nodePauseEdit, false);
    ++CurrentNode;
    if (CurrentNode > NodeCount(*this)) {
        Pause(batchPause, BatchGate, batchPauseEdit, true);
        NodeGate = true;
        CurrentNode = 1;
    }
}

void MainWindow::NodePauseEnded()
{
    NodeGate = true;
}

void MainWindow::BatchPauseEnded()
{
    BatchGate = true;
}

void MainWindow::RunTimeEnded()
{
    if (Running)
        EndRun();
}

void MainWindow::NodePauseEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::BatchPauseEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void MainWindow::RunHoursEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}
