#include "window/MainWindow.h"

#include "window/NodeListBox.h"

namespace {

const QString FormSection = QStringLiteral("form");
const QString NoCaption = QStringLiteral("File read error");

// The numeric node keys after "node_name", in field order, with their defaults.
struct NodeKey {
    const char* key;
    int defaultValue;
    quint16 NodeRecord::*field;
};

const NodeKey NodeKeys[] = {
    {"node", 0, &NodeRecord::node},
    {"addres", 0, &NodeRecord::address},
    {"command", 3, &NodeRecord::command},
    {"device_id_flag", 0, &NodeRecord::device_id_flag},
    {"device_id", 0xFFFF, &NodeRecord::device_id},
    {"alarm_mode", 2, &NodeRecord::alarm_mode},
    {"data_mode", 1, &NodeRecord::data_mode},
    {"data_mode_addres", 0, &NodeRecord::data_mode_addres},
    {"switch_signal_alarm_mode", 0, &NodeRecord::switch_signal_alarm_mode},
    {"switch_signal_alarm_mode_addres", 0, &NodeRecord::switch_signal_alarm_mode_addres},
    {"upper_limit", 0, &NodeRecord::upper_limit},
    {"upper_limit_addres", 0, &NodeRecord::upper_limit_addres},
    {"lower_limit", 0, &NodeRecord::lower_limit},
    {"lower_limit_addres", 0, &NodeRecord::lower_limit_addres},
};

quint16 ReadWord(const IniFile& file, const QString& section, const char* key, int defaultValue)
{
    // A 16-bit field takes the low 16 bits: 65536 becomes 0, -1 becomes 65535.
    return quint16(file.ReadInteger(section, QString::fromLatin1(key), defaultValue));
}

} // namespace

void MainWindow::LoadConfig()
{
    ConfigFile = std::make_unique<IniFile>(ConfigPath);
    SectionList = ConfigFile->ReadSections();
    const IniFile& file = *ConfigFile;

    setWindowTitle(file.ReadString(FormSection, QStringLiteral("caption"), NoCaption));
    SetComboText(portBox, file.ReadString(FormSection, QStringLiteral("port"), QStringLiteral("COM1")));
    SetComboText(dataBitsBox, file.ReadString(FormSection, QStringLiteral("data_bit"), QStringLiteral("8")));
    SetComboText(baudBox, file.ReadString(FormSection, QStringLiteral("baud"), QStringLiteral("19200")));
    SetComboText(stopBitsBox, file.ReadString(FormSection, QStringLiteral("stop_bit"), QStringLiteral("1")));
    SetComboText(parityBox, file.ReadString(FormSection, QStringLiteral("parity"), QStringLiteral("none")));
    serverHostEdit->setText(file.ReadString(FormSection, QStringLiteral("server"), QStringLiteral("localhost")));
    serverPortEdit->setText(file.ReadString(FormSection, QStringLiteral("server_port"), QStringLiteral("3003")));

    ConfigValid = windowTitle() != NoCaption;

    // The table holds 200 nodes; sections past them are left out of the node list, so
    // that nothing ever addresses a record beyond the table.
    const int sections = int(SectionList.size()) - 1;
    const bool tooMany = sections > MaxNodes;
    if (tooMany)
        SectionList = SectionList.mid(0, MaxNodes + 1);
    const int n = std::max(0, int(SectionList.size()) - 1);
    for (int k = 1; k <= n; ++k) {
        const QString& section = SectionList[k];
        NodeRecord& record = NodeTable[k];
        record.run_read_flag = ReadWord(file, section, "run_read_flag", 0);
        record.node_name = file.ReadString(section, QStringLiteral("node_name"), QStringLiteral("no name"));
        for (const NodeKey& key : NodeKeys)
            record.*key.field = ReadWord(file, section, key.key, key.defaultValue);
    }

    // The link statistics follow the node list by section name.
    Statistics.Keep(SectionList);

    nodeList->clear();
    for (int k = 1; k <= n; ++k)
        nodeList->AddItem(NodeTable[k].node_name, NodeTable[k].run_read_flag == 1);

    // Told once for a file, not again at every reload after a save or a deletion.
    if (!tooMany) {
        toldTooManyNodes_.clear();
    } else if (toldTooManyNodes_ != ConfigPath) {
        toldTooManyNodes_ = ConfigPath;
        ShowMessage(QStringLiteral("The config file holds %1 nodes; only the first %2 were loaded")
                        .arg(sections)
                        .arg(MaxNodes));
    }
}
