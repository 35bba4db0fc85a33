/*
 * Writes one node's section from input that is already converted: name, node, address and command
 * first, then the keys of the chosen alarm rule, then the value keys through WriteValueKeys. Keys
 * that belong to the other alarm rules are not touched here, so what the section already holds of
 * them stays.
 */
#include "config/NodeWrite.h"

#include "config/IniFile.h"

#include <QLocale>

#include <cmath>

QString LimitText(double value)
{
    // A whole number under 9.0e15 is exact as a double and fits a qint64, so 100.0 gives "100".
    // The bound also keeps infinity, which equals its own trunc, away from the cast.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void WriteNode(IniFile& file, const QString& section, const NodeInput& in)
{
    auto write = [&](const char* key, int value) { file.WriteInteger(section, QString::fromLatin1(key), value); };
    file.WriteString(section, QStringLiteral("node_name"), in.name);
    write("node", in.node);
    write("addres", in.address);
    write("command", in.command);
    switch (in.alarm) {
    case AlarmRule::None: write("alarm_mode", 2); break;
    case AlarmRule::Custom:
        write("alarm_mode", 0);
        // With noNc set, nc alone decides the switch key and the limits are not written.
        if (in.noNc) {
            write("data_mode", 1);
            write("switch_signal_alarm_mode", in.nc ? 1 : 0);
        } else {
            write("data_mode", 0);
            if (in.realLimits) {
                file.WriteString(section, QStringLiteral("lower_limit"), LimitText(in.lowerValue));
                file.WriteString(section, QStringLiteral("upper_limit"), LimitText(in.upperValue));
            } else {
                write("lower_limit", in.lower);
                write("upper_limit", in.upper);
            }
        }
        break;
    case AlarmRule::Remote:
        write("alarm_mode", 1);
        write("data_mode_addres", in.dataModeAddres);
        write("switch_signal_alarm_mode_addres", in.switchAddres);
        write("lower_limit_addres", in.lowerAddres);
        write("upper_limit_addres", in.upperAddres);
        break;
    }
    WriteValueKeys(file, section, in.value);
}
