// The port opened or closed: the run's and manual access's buttons, the mode panels and
// the server link follow it.
#include "window/MainWindow.h"

void MainWindow::ShowPortOpened()
{
    for (QWidget* control : std::initializer_list<QWidget*>{blockReadButton, writeButton})
        control->setEnabled(true);
}

void MainWindow::ShowPortClosed()
{
    for (QWidget* control : std::initializer_list<QWidget*>{blockReadButton, writeButton})
        control->setEnabled(false);
    DisconnectServer();
    serverPanel->setVisible(false);
    manualPanel->setVisible(false);
}
