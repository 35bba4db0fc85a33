#include "upload/ChannelFrame.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

void TForm1::UploadValue(int node, quint16 V)
{
    if (node < 1 || node > MaxNodes)
        return;
    UploadValue(NodeTable[std::size_t(node)], V);
}

void TForm1::UploadValue(const Node_Info& record, quint16 V)
{
    const QByteArray frame = UploadFrame(record.device_id, V);
    if (!CheckBox1->isChecked())
        return;
    if (!TcpClient1->Connected())
        return;
    if (record.device_id_flag != 1)
        return;
    // A frame the system does not take is dropped without a word.
    TcpClient1->SendBuf(frame.constData(), int(frame.size()), 0);
}
