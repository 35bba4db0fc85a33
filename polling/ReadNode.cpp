#include "app/TForm1.h"
#include "link/mbrtu.h"
#include "polling/Judgement.h"
#include "polling/LogColours.h"

#include <QWindow>

namespace {

// One register through the device library; empty when the read fails.
std::optional<quint16> ReadRegister(int function, int port, quint16 slave, quint16 reg)
{
    int32_t buffer[1] = {0};
    const int result = function == 3 ? mbrtufcn03(port, slave, reg, 1, buffer) : mbrtufcn04(port, slave, reg, 1, buffer);
    if (result == -1)
        return std::nullopt;
    return quint16(buffer[0]);
}

} // namespace

void TForm1::ReadNode(int node)
{
    Node_Info& record = NodeTable[size_t(node)];
    // A record with a function code other than 3 or 4 (a file edited by hand) sends
    // nothing and counts as a failed read.
    std::optional<quint16> value;
    if (record.command == 3 || record.command == 4)
        value = ReadRegister(record.command, PortNumber, record.node, record.addres);
    if (value)
        UploadValue(node, *value);

    const int port = PortNumber;
    const NodeReading reading = JudgeNode(record, value, [port](quint16 slave, quint16 reg) {
        return ReadRegister(3, port, slave, reg);
    });
    LogEntry(Stamp(reading.readFailed ? StampForm::Failed : StampForm::Read), reading.Message(), reading.colour);
    RecordRead(node, reading);
    // A failed read leaves the window where it is.
    if (!reading.readFailed)
        SetTopmost(reading.colour == LogColour::Red);
}

void TForm1::SetTopmost(bool topmost)
{
    // The flag is changed on the platform window: setting it on the widget would hide
    // and re-create the window, which flickers and loses the keyboard focus.
    QWindow* window = windowHandle();
    if (!window)
        return;
    if (topmost && !isVisible())
        show();
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != topmost)
        window->setFlag(Qt::WindowStaysOnTopHint, topmost);
    // Every red entry brings the window back above what covers it. A raise only
    // restacks: the keyboard focus stays in the field the operator is typing in, here
    // or in another window. The station's other windows are transient for this one and
    // stay above it (app/StationWindows.h).
    if (topmost)
        window->raise();
}
