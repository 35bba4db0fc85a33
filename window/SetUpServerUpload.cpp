/*
 * Creates the server link and two 100 ms timers as children of the main window, then routes button
 * clicks, timer expiries, link signals and received serial bytes to its handlers. The buttons,
 * serverWatchdog and receiver are used without being created here, so they must exist before this
 * runs.
 */
#include "link/SerialReceiver.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QTimer>

void MainWindow::SetUpServerUpload()
{
    serverLink = new ServerLink(this);
    serverLink->setObjectName(QStringLiteral("serverLink"));
    ConnectPause = new QTimer(this);
    ConnectPause->setObjectName(QStringLiteral("ConnectPause"));
    // Each start gives one timeout; neither pause is started here.
    ConnectPause->setSingleShot(true);
    ConnectPause->setInterval(100);
    ReceivePause = new QTimer(this);
    ReceivePause->setObjectName(QStringLiteral("ReceivePause"));
    ReceivePause->setSingleShot(true);
    ReceivePause->setInterval(100);

    Bind(connectButton, &QPushButton::clicked, &MainWindow::ConnectClicked);
    Bind(disconnectButton, &QPushButton::clicked, &MainWindow::DisconnectClicked);
    Bind(serverWatchdog, &QTimer::timeout, &MainWindow::ServerWatchdogFired);
    Bind(ConnectPause, &QTimer::timeout, &MainWindow::ConnectPauseTimer);
    Bind(ReceivePause, &QTimer::timeout, &MainWindow::ReceivePauseTimer);
    Bind(serverLink, &ServerLink::OnConnect, &MainWindow::ServerLinkConnected);
    Bind(serverLink, &ServerLink::OnDisconnect, &MainWindow::ServerLinkDisconnected);
    // Buffer is captured by reference, so SerialDataReceived must finish before this slot returns.
    connect(receiver, &SerialReceiver::OnReceiveData, this,
            [this](const QByteArray& Buffer) { Guard([this, &Buffer] { SerialDataReceived(Buffer); }); });
}
