#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QTimer>

void TForm1::Button1Click()
{
    TcpClient1->RemoteHost = Edit13->text();
    TcpClient1->RemotePort = Edit14->text();
    label27->setText(QStringLiteral("Connecting to server"));
    Button1->setEnabled(false);
    Button3->setEnabled(true);
    Timer5->start();
    // The file keeps the last server tried, whatever the outcome.
    ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("server"), Edit13->text());
    ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("server_port"), Edit14->text());
    // The pause before the attempt, with the window free meanwhile.
    ConnectPause->start();
}

void TForm1::ConnectPauseTimer()
{
    // The attempt runs from the event loop: a success raises OnConnect, a failed attempt
    // ends silently and the watchdog reports it.
    TcpClient1->Activate();
}

void TForm1::TcpClient1Connect()
{
    label27->setText(QStringLiteral("The server connection is normal"));
    Timer5->stop();
}

void TForm1::Timer5Timer()
{
    if (TcpClient1->Connected()) {
        Timer5->stop();
        return;
    }
    ServerLinkFailed();
}

void TForm1::TcpClient1Disconnect()
{
    ServerLinkFailed();
}

void TForm1::ServerLinkFailed()
{
    label27->setText(QStringLiteral("The connection to the server is not normal"));
    ConnectPause->stop();
    TcpClient1->Deactivate();
    Timer5->stop();
    Button1->setEnabled(true);
    Button3->setEnabled(false);
}
