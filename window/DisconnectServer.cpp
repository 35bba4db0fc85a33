/*
 * Takes the waiting blocks before the link is deactivated, then resets the buttons and moves the
 * status line to the server panel.
 */
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

void MainWindow::DisconnectServer()
{
    TakeWaitingBlocks();
    connectButton->setEnabled(true);
    disconnectButton->setEnabled(false);
    ConnectPause->stop();
    serverLink->Deactivate();
    serverStatusLabel->setText(QStringLiteral("Disconnect server connection"));
    serverWatchdog->stop();
    ShowServerStatusIn(serverPanel);
}

void MainWindow::DisconnectClicked()
{
    DisconnectServer();
}
