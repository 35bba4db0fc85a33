// The window's consumer of readings: its placement, raised and kept on top while a node
// is in alarm.
#include "window/MainWindow.h"

#include <QWindow>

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
