#include "window/MainWindow.h"

#include "window/PortPanel.h"

#include <QDir>

void MainWindow::WindowCreated()
{
}

void MainWindow::WindowShown()
{
    portPanel->ListSerialPorts();
    station.Start(CurrentDirectory());
    nodeEditor->ShowNode(0, false);
    nodeEditor->UpdateAlarmControls();
    runPanel->ShowRunKeys();
    // autostart=1: the run starts as if the operator had started it; the window shows it
    // as the station signals each step.
    station.AutoStart();
}

QString MainWindow::CurrentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}
