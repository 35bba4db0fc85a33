#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QTimer>

void MainWindow::ConnectClicked()
{
    serverLink->RemoteHost = serverHostEdit->text();
    serverLink->RemotePort = serverPortEdit->text();
    serverStatusLabel->setText(QStringLiteral("Connecting to server"));
    connectButton->setEnabled(false);
    disconnectButton->setEnabled(true);
    serverWatchdog->start();
    // The file keeps the last server tried, whatever the outcome.
    station.Config().WriteSetting(QStringLiteral("form"), QStringLiteral("server"), serverHostEdit->text());
    station.Config().WriteSetting(QStringLiteral("form"), QStringLiteral("server_port"), serverPortEdit->text());
    // The pause before the attempt, with the window free meanwhile.
    ConnectPause->start();
}

void MainWindow::ConnectPauseTimer()
{
    // The attempt runs from the event loop: a success raises OnConnect, a failed attempt
    // ends silently and the watchdog reports it.
    serverLink->Activate();
}

void MainWindow::ServerLinkConnected()
{
    serverStatusLabel->setText(QStringLiteral("The server connection is normal"));
    serverWatchdog->stop();
}

void MainWindow::ServerWatchdogFired()
{
    if (serverLink->Connected()) {
        serverWatchdog->stop();
        return;
    }
    ServerLinkFailed();
}

void MainWindow::ServerLinkDisconnected()
{
    ServerLinkFailed();
}

void MainWindow::ServerLinkFailed()
{
    serverStatusLabel->setText(QStringLiteral("The connection to the server is not normal"));
    ConnectPause->stop();
    serverLink->Deactivate();
    serverWatchdog->stop();
    connectButton->setEnabled(true);
    disconnectButton->setEnabled(false);
}
