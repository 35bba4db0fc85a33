#include "link/SerialReceiver.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QTimer>

void TForm1::SetUpServerUpload()
{
    TcpClient1 = new TTcpClient(this);
    TcpClient1->setObjectName(QStringLiteral("TcpClient1"));
    ConnectPause = new QTimer(this);
    ConnectPause->setObjectName(QStringLiteral("ConnectPause"));
    ConnectPause->setSingleShot(true);
    ConnectPause->setInterval(100);
    ReceivePause = new QTimer(this);
    ReceivePause->setObjectName(QStringLiteral("ReceivePause"));
    ReceivePause->setSingleShot(true);
    ReceivePause->setInterval(100);

    Bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    Bind(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    Bind(Timer5, &QTimer::timeout, &TForm1::Timer5Timer);
    Bind(ConnectPause, &QTimer::timeout, &TForm1::ConnectPauseTimer);
    Bind(ReceivePause, &QTimer::timeout, &TForm1::ReceivePauseTimer);
    Bind(TcpClient1, &TTcpClient::OnConnect, &TForm1::TcpClient1Connect);
    Bind(TcpClient1, &TTcpClient::OnDisconnect, &TForm1::TcpClient1Disconnect);
    connect(Comm1, &TComm::OnReceiveData, this,
            [this](const QByteArray& Buffer) { Guard([this, &Buffer] { Comm1ReceiveData(Buffer); }); });
}
