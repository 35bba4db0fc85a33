// A run goes: no manual access meanwhile.
#include "window/MainWindow.h"

void MainWindow::ShowRunStarted()
{
    for (QWidget* control : std::initializer_list<QWidget*>{blockReadButton, writeButton})
        control->setEnabled(false);
}

void MainWindow::ShowRunEnded()
{
    // Both come back enabled, whatever state they had when the run began, since no earlier state
    // is kept.
    for (QWidget* control : std::initializer_list<QWidget*>{blockReadButton, writeButton})
        control->setEnabled(true);
}
