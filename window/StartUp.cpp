#include "window/MainWindow.h"

#include "link/PortList.h"
#include "window/PortBox.h"

#include <QDir>
#include <QFileInfo>

void MainWindow::WindowCreated()
{
}

void MainWindow::WindowShown()
{
    ListSerialPorts(portBox);
    ConfigPath = QDir::toNativeSeparators(QDir(CurrentDirectory()).filePath(QStringLiteral("config/config.ini")));
    LoadConfig();
    // The defaults stand in for a file that is not there: say where it was looked for.
    if (!QFileInfo::exists(ConfigPath))
        LogReason(QStringLiteral("No configuration file: %1 was not found; the defaults are shown").arg(ConfigPath));
    else if (!QFileInfo(ConfigPath).isReadable())
        LogReason(
            QStringLiteral("The configuration file %1 could not be read; the defaults are shown").arg(ConfigPath));
    ShowNode(0, false);
    UpdateAlarmControls();
    StartHistory();
    StartStatistics();
    StartPublishing();
}

void MainWindow::ListSerialPorts(QComboBox* target)
{
    QList<SerialPortEntry> ports;
    if (seams.serialPortEntries) {
        ports = seams.serialPortEntries();
    } else if (seams.serialPorts) {
        for (const QString& name : seams.serialPorts())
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
