#pragma once
// A node's keys written to the config file from what the editor's checks converted: the
// keys of its alarm rule only, one write each, straight to the file.
#include <QString>

class IniFile;

enum class AlarmRule { None, Custom, Remote };

// The values the checks converted, kept for the writes.
struct NodeInput {
    QString name;
    int node = 0;
    int address = 0;
    int command = 0;
    AlarmRule alarm = AlarmRule::None;
    bool noNc = false;
    bool nc = false;
    int lower = 0;
    int upper = 0;
    int dataModeAddres = 0;
    int switchAddres = 0;
    int lowerAddres = 0;
    int upperAddres = 0;
};

void WriteNode(IniFile& file, const QString& section, const NodeInput& in);
