// "Start" and "Stop": the station runs; the run panel shows the run while it goes.
#include "window/MainWindow.h"

void MainWindow::StartClicked()
{
    const Station::RunRefusal refusal = station.StartRun(
        {nodePauseEdit->text(), batchPauseEdit->text(), runHoursEdit->text()});
    // The field that was refused takes the focus.
    switch (refusal) {
    case Station::RunRefusal::NodePause: nodePauseEdit->setFocus(); break;
    case Station::RunRefusal::BatchPause: batchPauseEdit->setFocus(); break;
    case Station::RunRefusal::RunHours: runHoursEdit->setFocus(); break;
    default: break;
    }
}

void MainWindow::StopClicked()
{
    station.StopRun();
}

void MainWindow::ShowRunStarted()
{
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    for (QWidget* control :
         std::initializer_list<QWidget*>{blockReadButton, writeButton, nodePauseEdit, batchPauseEdit, runHoursEdit})
        control->setEnabled(false);
}

void MainWindow::ShowRunEnded()
{
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{blockReadButton, writeButton, nodePauseEdit, batchPauseEdit, runHoursEdit})
        control->setEnabled(true);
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
