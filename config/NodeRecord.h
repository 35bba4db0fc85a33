#pragma once
#include "config/ValueKeys.h"

#include <QString>
#include <QtGlobal>
#include <array>

// One node of the configuration file: sixteen fields in the order of their keys, then
// the optional value keys (config/ValueKeys.h, read by ReadValueKeys).
struct NodeRecord {
    quint16 run_read_flag = 0;
    QString node_name;
    quint16 node = 0;
    quint16 address = 0;
    quint16 command = 0;
    quint16 device_id_flag = 0;
    quint16 device_id = 0;
    quint16 alarm_mode = 0;
    quint16 data_mode = 0;
    quint16 data_mode_addres = 0;
    quint16 switch_signal_alarm_mode = 0;
    quint16 switch_signal_alarm_mode_addres = 0;
    quint16 upper_limit = 0;
    quint16 upper_limit_addres = 0;
    quint16 lower_limit = 0;
    quint16 lower_limit_addres = 0;
    ValueKeys value;

    bool operator==(const NodeRecord&) const = default;
};

constexpr int MaxNodes = 200;

// Records 1 to 200; record 0 stands for "no node" and is never loaded.
using NodeTableType = std::array<NodeRecord, MaxNodes + 1>;
