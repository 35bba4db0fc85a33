// The port closed: the server link goes, and its panel with it.
#include "window/MainWindow.h"

void MainWindow::ShowPortClosed()
{
    DisconnectServer();
    serverPanel->setVisible(false);
}
