#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QTimer>

void MainWindow::SerialDataReceived(const QByteArray& Buffer)
{
    ReceivedBlocks.push_back(Buffer);
    if (!ReceivePause->isActive())
        ReceivePause->start();
}

void MainWindow::ReceivePauseTimer()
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

void MainWindow::TakeWaitingBlocks()
{
    ReceivePause->stop();
    while (!ReceivedBlocks.empty()) {
        const QByteArray block = std::move(ReceivedBlocks.front());
        ReceivedBlocks.pop_front();
        TakeBlock(block);
    }
}

void MainWindow::TakeBlock(const QByteArray& Buffer)
{
    // The whole block, however long: the dump shows every byte and the server gets the
    // block unchanged (DecodeFrame only reads it).
    RxBuffer = Buffer;
    RxLength = quint16(Buffer.size());
    DecodeFrame();
    if (serverLink->Connected() && cloudServiceBox->isChecked())
        serverLink->SendBuf(RxBuffer.constData(), int(RxBuffer.size()), 0);
}

void MainWindow::DecodeFrame()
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
