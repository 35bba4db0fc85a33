#include "window/MainWindow.h"

#include "link/PortList.h"
#include "window/PortBox.h"

#include <QDir>

void MainWindow::WindowCreated()
{
}

void MainWindow::WindowShown()
{
    ListSerialPorts(portBox);
    station.Start(CurrentDirectory());
    ShowNode(0, false);
    UpdateAlarmControls();
    // The run keys a file sets are the run fields' first values.
    const FormSettings& settings = station.Settings();
    for (auto [edit, text] :
         {std::pair{nodePauseEdit, settings.runNodePause}, std::pair{batchPauseEdit, settings.runBatchPause},
          std::pair{runHoursEdit, settings.runHours}}) {
        if (!text.isEmpty())
            edit->setText(text);
    }
    // autostart=1: the run starts as if the operator had started it; the window shows it
    // as the station signals each step.
    station.AutoStart();
}

void MainWindow::ListSerialPorts(QComboBox* target)
{
    QList<SerialPortEntry> ports;
    if (dialogs.seams.serialPortEntries) {
        ports = dialogs.seams.serialPortEntries();
    } else if (dialogs.seams.serialPorts) {
        for (const QString& name : dialogs.seams.serialPorts())
            ports.append({name, QString()});
    } else {
        ports = SystemSerialPorts();
    }
    ports = SortedPorts(ports);
    if (auto* box = qobject_cast<PortBox*>(target)) {
        box->SetPorts(ports);
        return;
    }
    // Replacing the items must not change the port name shown.
    const QString shown = target->currentText();
    target->clear();
    for (const SerialPortEntry& port : ports)
        target->addItem(port.name);
    SetComboText(target, shown);
}

QString MainWindow::CurrentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

void MainWindow::PortBoxKeyPress(QChar& Key)
{
    NoKeys(Key);
}
