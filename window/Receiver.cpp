#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QTimer>

void TForm1::Comm1ReceiveData(const QByteArray& Buffer)
{
    ReceivedBlocks.push_back(Buffer);
    if (!ReceivePause->isActive())
        ReceivePause->start();
}

void TForm1::ReceivePauseTimer()
{
    if (ReceivedBlocks.empty())
        return;
    const QByteArray block = std::move(ReceivedBlocks.front());
    ReceivedBlocks.pop_front();
    // The next block's pause begins when this one is done, as each block's did.
    if (!ReceivedBlocks.empty())
        ReceivePause->start();
    TakeBlock(block);
}

void TForm1::TakeWaitingBlocks()
{
    ReceivePause->stop();
    while (!ReceivedBlocks.empty()) {
        const QByteArray block = std::move(ReceivedBlocks.front());
        ReceivedBlocks.pop_front();
        TakeBlock(block);
    }
}

void TForm1::TakeBlock(const QByteArray& Buffer)
{
    // The whole block, however long: the dump shows every byte and the server gets the
    // block unchanged (DecodeFrame only reads it).
    RxBuffer = Buffer;
    RxLength = quint16(Buffer.size());
    DecodeFrame();
    if (TcpClient1->Connected() && CheckBox1->isChecked())
        TcpClient1->SendBuf(RxBuffer.constData(), int(RxBuffer.size()), 0);
}

void TForm1::DecodeFrame()
{
    const QByteArrayView block = QByteArrayView(RxBuffer).first(std::min<qsizetype>(RxLength, RxBuffer.size()));
    const QString dump = DecimalDump(block);
    LogPlain(Stamp(StampForm::Frame));
    LogPlain(QStringLiteral("Received data:") + dump);
    // Only a frame that the block begins with, and that lies wholly within it.
    ChannelFrame frame;
    if (ScanChannelFrame(block, frame) != FrameScan::Frame)
        return;
    LogPlain(QStringLiteral("Device ID:") + QString::number(frame.deviceId));
    for (std::size_t k = 0; k < frame.channels.size(); ++k)
        LogPlain(QStringLiteral("Channel %1:%2").arg(k + 1).arg(frame.channels[k]));
}
