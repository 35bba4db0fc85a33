#include "upload/ServerLink.h"
#include "window/MainWindow.h"

void TForm1::DisconnectServer()
{
    TakeWaitingBlocks();
    Button1->setEnabled(true);
    Button3->setEnabled(false);
    ConnectPause->stop();
    TcpClient1->Deactivate();
    label27->setText(QStringLiteral("Disconnect server connection"));
    Timer5->stop();
    ShowServerStatusIn(GroupBox9);
}

void TForm1::Button3Click()
{
    DisconnectServer();
}
