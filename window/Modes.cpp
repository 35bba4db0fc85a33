// A mode took the line: its panels are shown, and the server link kept or dropped.
#include "window/LogView.h"
#include "window/MainWindow.h"

void MainWindow::ShowMode(Station::Mode mode)
{
    serverPanel->setVisible(mode == Station::Mode::Upload);
    // With "Cloud service" ticked and the link up, "Local read" keeps the link, so that
    // the values it polls reach the server; every other change of mode drops it.
    if (mode == Station::Mode::LocalRead && ServerLinkKept())
        ShowServerStatusIn(runPanel);
    else
        DisconnectServer();
}
