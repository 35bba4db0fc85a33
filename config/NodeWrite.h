#pragma once
// A node's keys written to the config file from what the editor's checks converted: the
// keys of its alarm rule only, one write each, straight to the file, then its value keys
// that are not the default.
#include "config/ValueKeys.h"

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
    // A node with value keys: its analog limits are engineering values, written as
    // numbers with decimals (a whole one as an integer).
    bool realLimits = false;
    double lowerValue = 0;
    double upperValue = 0;
    int dataModeAddres = 0;
    int switchAddres = 0;
    int lowerAddres = 0;
    int upperAddres = 0;
    // Written after the rest, only where not the default (WriteValueKeys).
    ValueKeys value;
};

// A limit as the file holds it: "-20.5", a whole number as an integer ("100").
QString LimitText(double value);

void WriteNode(IniFile& file, const QString& section, const NodeInput& in);
