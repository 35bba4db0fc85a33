#include "link/LineThread.h"
#include "polling/LogColours.h"
#include "polling/NodeVisit.h"
#include "window/MainWindow.h"

#include <QWindow>

namespace {

bool SameRecord(const NodeRecord& a, const NodeRecord& b)
{
    return a.run_read_flag == b.run_read_flag && a.node_name == b.node_name && a.node == b.node
        && a.address == b.address && a.command == b.command && a.device_id_flag == b.device_id_flag
        && a.device_id == b.device_id && a.alarm_mode == b.alarm_mode && a.data_mode == b.data_mode
        && a.data_mode_addres == b.data_mode_addres && a.switch_signal_alarm_mode == b.switch_signal_alarm_mode
        && a.switch_signal_alarm_mode_addres == b.switch_signal_alarm_mode_addres && a.upper_limit == b.upper_limit
        && a.upper_limit_addres == b.upper_limit_addres && a.lower_limit == b.lower_limit
        && a.lower_limit_addres == b.lower_limit_addres;
}

} // namespace

void MainWindow::ReadNode(int node)
{
    VisitNode(node, {});
}

void MainWindow::VisitNode(int node, std::function<void()> then)
{
    const NodeRecord record = NodeTable[size_t(node)];
    const QString section = node < SectionList.size() ? SectionList[node] : QString();
    Line->Run([node, section, record](ModbusLine& line) { return ::VisitNode(line, node, section, record); },
              [this, record, then = std::move(then)](NodeOutcome outcome) {
                  Guard([&] {
                      outcome.time = HistoryNow();
                      // What the remote rule gave is kept only while the table still holds
                      // the record the visit began with: a Save, Delete or Select file
                      // meanwhile wins.
                      const int node = outcome.node;
                      NodeRecord& current = NodeTable[size_t(node)];
                      if (node < SectionList.size() && SectionList[node] == outcome.section
                          && SameRecord(current, record))
                          current = outcome.record;
                      NodeReadings->Hand(outcome);
                  });
                  if (then)
                      then();
              });
}

void MainWindow::ConnectReadings()
{
    NodeReadings = new Readings(this);
    auto consumer = [this](void (MainWindow::*apply)(const NodeOutcome&)) {
        connect(NodeReadings, &Readings::NodeRead, this,
                [this, apply](const NodeOutcome& outcome) { Guard([&] { (this->*apply)(outcome); }); });
    };
    consumer(&MainWindow::UploadReading);
    consumer(&MainWindow::LogReading);
    consumer(&MainWindow::RecordRead);
    consumer(&MainWindow::PlaceWindow);
}

void MainWindow::UploadReading(const NodeOutcome& outcome)
{
    if (outcome.Value())
        UploadValue(outcome.record, *outcome.Value());
}

void MainWindow::LogReading(const NodeOutcome& outcome)
{
    const NodeReading& reading = outcome.reading;
    LogEntry(Stamp(reading.readFailed ? StampForm::Failed : StampForm::Read), reading.Message(), reading.colour);
}

void MainWindow::PlaceWindow(const NodeOutcome& outcome)
{
    // A failed read leaves the window where it is.
    if (!outcome.reading.readFailed)
        SetTopmost(outcome.reading.verdict == NodeVerdict::Alarm);
}

void MainWindow::SetTopmost(bool topmost)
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
    // stay above it (window/StationWindows.h).
    if (topmost)
        window->raise();
}
