#include "window/MainWindow.h"

#include "window/NodeListBox.h"

namespace {

const QString FormSection = QStringLiteral("form");
const QString NoCaption = QStringLiteral("File read error");

// The numeric node keys after "node_name", in field order, with their defaults.
struct NodeKey {
    const char* key;
    int defaultValue;
    quint16 Node_Info::*field;
};

const NodeKey NodeKeys[] = {
    {"node", 0, &Node_Info::node},
    {"addres", 0, &Node_Info::addres},
    {"command", 3, &Node_Info::command},
    {"device_id_flag", 0, &Node_Info::device_id_flag},
    {"device_id", 0xFFFF, &Node_Info::device_id},
    {"alarm_mode", 2, &Node_Info::alarm_mode},
    {"data_mode", 1, &Node_Info::data_mode},
    {"data_mode_addres", 0, &Node_Info::data_mode_addres},
    {"switch_signal_alarm_mode", 0, &Node_Info::switch_signal_alarm_mode},
    {"switch_signal_alarm_mode_addres", 0, &Node_Info::switch_signal_alarm_mode_addres},
    {"upper_limit", 0, &Node_Info::upper_limit},
    {"upper_limit_addres", 0, &Node_Info::upper_limit_addres},
    {"lower_limit", 0, &Node_Info::lower_limit},
    {"lower_limit_addres", 0, &Node_Info::lower_limit_addres},
};

quint16 ReadWord(const IniFile& file, const QString& section, const char* key, int defaultValue)
{
    // A 16-bit field takes the low 16 bits: 65536 becomes 0, -1 becomes 65535.
    return quint16(file.ReadInteger(section, QString::fromLatin1(key), defaultValue));
}

} // namespace

void TForm1::LoadConfig()
{
    ConfigFile = std::make_unique<IniFile>(ConfigPath);
    SectionList = ConfigFile->ReadSections();
    const IniFile& file = *ConfigFile;

    setWindowTitle(file.ReadString(FormSection, QStringLiteral("caption"), NoCaption));
    SetComboText(ComboBox1, file.ReadString(FormSection, QStringLiteral("port"), QStringLiteral("COM1")));
    SetComboText(ComboBox3, file.ReadString(FormSection, QStringLiteral("data_bit"), QStringLiteral("8")));
    SetComboText(ComboBox2, file.ReadString(FormSection, QStringLiteral("baud"), QStringLiteral("19200")));
    SetComboText(ComboBox5, file.ReadString(FormSection, QStringLiteral("stop_bit"), QStringLiteral("1")));
    SetComboText(ComboBox4, file.ReadString(FormSection, QStringLiteral("parity"), QStringLiteral("none")));
    Edit13->setText(file.ReadString(FormSection, QStringLiteral("server"), QStringLiteral("localhost")));
    Edit14->setText(file.ReadString(FormSection, QStringLiteral("server_port"), QStringLiteral("3003")));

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
        Node_Info& record = NodeTable[k];
        record.run_read_flag = ReadWord(file, section, "run_read_flag", 0);
        record.node_name = file.ReadString(section, QStringLiteral("node_name"), QStringLiteral("no name"));
        for (const NodeKey& key : NodeKeys)
            record.*key.field = ReadWord(file, section, key.key, key.defaultValue);
    }

    // The link statistics follow the node list by section name.
    Statistics.Keep(SectionList);

    CheckListBox1->clear();
    for (int k = 1; k <= n; ++k)
        CheckListBox1->AddItem(NodeTable[k].node_name, NodeTable[k].run_read_flag == 1);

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
