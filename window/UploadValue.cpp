#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

void MainWindow::UploadValue(int node, quint16 V)
{
    if (node < 1 || node > MaxNodes)
        return;
    UploadValue(station.Nodes()[std::size_t(node)], V);
}

void MainWindow::UploadValue(const NodeRecord& record, quint16 V)
{
    const QByteArray frame = UploadFrame(record.device_id, V);
    if (!cloudServiceBox->isChecked())
        return;
    if (!serverLink->Connected())
        return;
    if (record.device_id_flag != 1)
        return;
    // A frame the system does not take is dropped without a word.
    serverLink->SendBuf(frame.constData(), int(frame.size()), 0);
}
