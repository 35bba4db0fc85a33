/*
 * Returns the form to its idle state: start and the settings are enabled, stop is disabled, and
 * nodePause, runTick and runTime are stopped.
 */
#include "polling/RunTimer.h"
#include "window/MainWindow.h"

void MainWindow::EndRun()
{
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{blockReadButton, writeButton, openPortButton, nodePauseEdit,
                                                            batchPauseEdit, runHoursEdit})
        control->setEnabled(true);
    Running = false;
    nodePause->stop();
    runTick->stop();
    runTime->stop();
}
