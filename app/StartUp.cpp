/*
 * Brings the window up when it is shown: ports, configuration, first node and alarm controls come
 * first, and history and publishing start last, after the configuration has been loaded.
 */
#include "app/TForm1.h"

#include "link/PortNames.h"

#include <QDir>
#include <QSerialPortInfo>

void TForm1::FormCreate()
{
}

void TForm1::FormShow()
{
    ListSerialPorts(ComboBox1);
    // The path follows the working directory, so starting the program from another directory makes
    // it use another config/config.ini.
    ConfigPath = QDir::toNativeSeparators(QDir(CurrentDirectory()).filePath(QStringLiteral("config/config.ini")));
    LoadConfig();
    ShowNode(0, false);
    UpdateAlarmControls();
    StartHistory();
    StartPublishing();
}

void TForm1::ListSerialPorts(QComboBox* target)
{
    QStringList names;
    // When this function is set, its names replace the system's list entirely and no hardware is
    // queried.
    if (seams.serialPorts) {
        names = seams.serialPorts();
    } else {
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo& port : ports)
            names.append(port.portName());
    }
    // Replacing the items must not change the port name shown.
    const QString shown = target->currentText();
    target->clear();
    target->addItems(SortedPortNames(names));
    SetComboText(target, shown);
}

QString TForm1::CurrentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

void TForm1::ComboBox1KeyPress(QChar& Key)
{
    NoKeys(Key);
}
