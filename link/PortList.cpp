/*
 * Gathers the system's ports and the symbolic links of a folder, then joins them by comparing each
 * link's target with a port's location. Sorting comes last, so device names and link paths are
 * mixed in one order.
 */
#include "link/PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

QList<SerialPortEntry> ListedPorts(const QList<SystemPort>& ports, const QList<StableLink>& links)
{
    QList<SerialPortEntry> entries;
    for (const SystemPort& port : ports)
        entries.append({port.name, port.description});
    for (const StableLink& link : links) {
        const auto device = std::find_if(ports.begin(), ports.end(),
                                         [&link](const SystemPort& port) { return port.location == link.target; });
        // A link to a device the system does not list is no port to open.
        if (device == ports.end())
            continue;
        entries.append(
            {link.path,
             device->description.isEmpty() ? device->name : device->name + QStringLiteral(", ") + device->description});
    }
    return SortedPorts(entries);
}

QList<SerialPortEntry> SortedPorts(QList<SerialPortEntry> ports)
{
    // A stable sort keeps names that differ just in case, which compare equal here, in their
    // incoming order.
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return ports;
}

QString PortItemText(const SerialPortEntry& entry)
{
    if (entry.description.isEmpty())
        return entry.name;
    return entry.name + QStringLiteral(" \u2014 ") + entry.description;
}

QList<SerialPortEntry> SystemSerialPorts(const QString& byIdFolder)
{
    QList<SystemPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.systemLocation(), info.description()});
    QList<StableLink> links;
    // QDir::System is needed because the links lead to device nodes, which QDir::Files alone
    // leaves out.
    const QFileInfoList found = QDir(byIdFolder).entryInfoList(QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo& link : found) {
        // The target is fully resolved, since ListedPorts compares plain path text: a relative
        // "../../ttyUSB0" would match no location. A dangling link resolves to an empty path.
        if (link.isSymLink())
            links.append({link.absoluteFilePath(), link.canonicalFilePath()});
    }
    return ListedPorts(ports, links);
}
