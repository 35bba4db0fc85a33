#include "upload/ServerUpload.h"

#include "polling/LogColours.h"
#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"

ServerUpload::ServerUpload(EventLog& log, Guard guard, QObject* parent)
    : QObject(parent), log_(log), guard_(std::move(guard))
{
    link_ = new ServerLink(this);
    link_->setObjectName(QStringLiteral("serverLink"));
    watchdog_.setObjectName(QStringLiteral("serverWatchdog"));
    watchdog_.setInterval(5000);
    connectPause_.setObjectName(QStringLiteral("ConnectPause"));
    connectPause_.setSingleShot(true);
    connectPause_.setInterval(100);
    receivePause_.setObjectName(QStringLiteral("ReceivePause"));
    receivePause_.setSingleShot(true);
    receivePause_.setInterval(100);
    const auto bind = [this](auto* sender, auto signal, void (ServerUpload::*handler)()) {
        connect(sender, signal, this, [this, handler] { guard_([this, handler] { (this->*handler)(); }); });
    };
    bind(&watchdog_, &QTimer::timeout, &ServerUpload::OnWatchdog);
    bind(&connectPause_, &QTimer::timeout, &ServerUpload::OnConnectPause);
    bind(&receivePause_, &QTimer::timeout, &ServerUpload::OnReceivePause);
    bind(link_, &ServerLink::OnConnect, &ServerUpload::Connected);
    bind(link_, &ServerLink::OnDisconnect, &ServerUpload::Failed);
}

bool ServerUpload::Kept() const
{
    return cloudService && link_->Connected();
}

void ServerUpload::Connect(const QString& host, const QString& port)
{
    link_->RemoteHost = host;
    link_->RemotePort = port;
    emit Status(QStringLiteral("Connecting to server"));
    emit Active(true);
    watchdog_.start();
}

void ServerUpload::Connected()
{
    emit Status(QStringLiteral("The server connection is normal"));
    watchdog_.stop();
}

void ServerUpload::OnConnectPause()
{
    // The attempt runs from the event loop: a success raises OnConnect, a failed attempt
    // ends silently and the watchdog reports it.
    link_->Activate();
}

void ServerUpload::OnWatchdog()
{
    if (link_->Connected()) {
        watchdog_.stop();
        return;
    }
    Failed();
}

void ServerUpload::Failed()
{
    emit Status(QStringLiteral("The connection to the server is not normal"));
    connectPause_.stop();
    link_->Deactivate();
    watchdog_.stop();
    emit Active(false);
}

void ServerUpload::Disconnect()
{
    TakeWaitingBlocks();
    emit Active(false);
    connectPause_.stop();
    link_->Deactivate();
    emit Status(QStringLiteral("Disconnect server connection"));
    watchdog_.stop();
}

void ServerUpload::UploadValue(const NodeRecord& record, quint16 value)
{
    const QByteArray frame = UploadFrame(record.device_id, value);
    if (!cloudService || !link_->Connected() || record.device_id_flag != 1)
        return;
    // A frame the system does not take is dropped without a word.
    link_->SendBuf(frame.constData(), int(frame.size()), 0);
}

void ServerUpload::BlockReceived(const QByteArray& block)
{
    received_.push_back(block);
    if (!receivePause_.isActive())
        receivePause_.start();
}

void ServerUpload::OnReceivePause()
{
    if (received_.empty())
        return;
    const QByteArray block = std::move(received_.front());
    received_.pop_front();
    // The next block's pause begins when this one is done, as each block's did.
    if (!received_.empty())
        receivePause_.start();
    TakeBlock(block);
}

void ServerUpload::TakeWaitingBlocks()
{
    receivePause_.stop();
    while (!received_.empty()) {
        const QByteArray block = std::move(received_.front());
        received_.pop_front();
        TakeBlock(block);
    }
}

void ServerUpload::TakeBlock(const QByteArray& block)
{
    // The whole block, however long: the dump shows every byte and the server gets the
    // block unchanged.
    log_.Plain(log_.clock().Stamp(StampForm::Frame));
    log_.Plain(QStringLiteral("Received data:") + DecimalDump(block));
    // Only a frame that the block begins with, and that lies wholly within it.
    ChannelFrame frame;
    if (ScanChannelFrame(block, frame) == FrameScan::Frame) {
        log_.Plain(QStringLiteral("Device ID:") + QString::number(frame.deviceId));
        for (std::size_t k = 0; k < frame.channels.size(); ++k)
            log_.Plain(QStringLiteral("Channel %1:%2").arg(k + 1).arg(frame.channels[k]));
    }
    if (link_->Connected() && cloudService)
        link_->SendBuf(block.constData(), int(block.size()), 0);
}
