#include "polling/Judgement.h"

#include "polling/LogColours.h"

namespace {

// The switch states of a NO/NC signal.
constexpr quint16 SwitchNO = 65535;
constexpr quint16 SwitchNC = 0;

enum AlarmMode : quint16 { CustomAlarm = 0, RemoteAlarm = 1, NoAlarm = 2 };
enum DataMode : quint16 { Analog = 0, Switch = 1 };

struct Judging {
    NodeRecord& r;
    bool readFailed;
    quint16 v;
    // Keeps the remote analog comparison from running.
    bool noVerdict;
    QColor colour;
    QString description;

    void Add(const QString& text, int width) { description += Padded(text, width); }
    bool OutsideLimits() const { return v < r.lower_limit || v > r.upper_limit; }
    // The alarm of a switch whose alarm state is `alarmState`.
    void SwitchAlarm(quint16 alarmState)
    {
        if (!readFailed && v == alarmState)
            colour = LogColour::Red;
    }

    void Custom()
    {
        Add(QStringLiteral("Custom alarm setting"), 24);
        if (r.data_mode == Analog) {
            Add(QStringLiteral("Date type:Analog"), 20);
            Add(QStringLiteral("Lower limit:%1").arg(r.lower_limit), 17);
            Add(QStringLiteral("Upper limit:%1").arg(r.upper_limit), 17);
            if (!readFailed && OutsideLimits())
                colour = LogColour::Red;
        } else if (r.data_mode == Switch) {
            Add(QStringLiteral("Date type:NO/NC"), 20);
            if (r.switch_signal_alarm_mode == 0) {
                Add(QStringLiteral("Alarm type:NO alarm"), 23);
                SwitchAlarm(SwitchNO);
            } else if (r.switch_signal_alarm_mode == 1) {
                Add(QStringLiteral("Alarm type:NC alarm"), 23);
                SwitchAlarm(SwitchNC);
            }
        }
    }

    void Remote(const RegisterReader& read)
    {
        Add(QStringLiteral("Read alarm remotely"), 24);
        const std::optional<quint16> type = read(r.node, r.data_mode_addres);
        if (!type) {
            Add(QStringLiteral("Date type:Read failed"), 24);
            colour = LogColour::Maroon;
            return;
        }
        r.data_mode = *type % 10;
        if (r.data_mode == Analog) {
            Add(QStringLiteral("Date type:Analog"), 18);
            RemoteLimit(read, r.lower_limit_addres, QStringLiteral("Lower limit:"), r.lower_limit);
            RemoteLimit(read, r.upper_limit_addres, QStringLiteral("Upper limit:"), r.upper_limit);
            if (!noVerdict)
                colour = OutsideLimits() ? LogColour::Red : LogColour::Green;
        } else if (r.data_mode == Switch) {
            Add(QStringLiteral("Date type:NO/NC"), 20);
            const std::optional<quint16> alarmType = read(r.node, r.switch_signal_alarm_mode_addres);
            // The device codes the alarm type the other way round from the record.
            if (!alarmType) {
                Add(QStringLiteral("Alarm type:Read failed"), 24);
                colour = LogColour::Maroon;
            } else if (*alarmType == 1) {
                Add(QStringLiteral("Alarm type:NO alarm"), 23);
                r.switch_signal_alarm_mode = 0;
                SwitchAlarm(SwitchNO);
            } else if (*alarmType == 0) {
                Add(QStringLiteral("Alarm type:NC alarm"), 23);
                r.switch_signal_alarm_mode = 1;
                SwitchAlarm(SwitchNC);
            } else {
                Add(QStringLiteral("Alarm type:Data error"), 23);
                colour = LogColour::Maroon;
            }
        } else {
            // A data-type digit of 2 to 9 stays in the record.
            Add(QStringLiteral("Date type:Read failed"), 24);
            colour = LogColour::Maroon;
        }
    }

    void RemoteLimit(const RegisterReader& read, quint16 reg, const QString& caption, quint16& limit)
    {
        if (const std::optional<quint16> value = read(r.node, reg)) {
            Add(caption + QString::number(*value), 16);
            limit = *value;
        } else {
            Add(caption + QStringLiteral("Read failed"), 24);
            noVerdict = true;
            colour = LogColour::Maroon;
        }
    }
};

} // namespace

QString Padded(const QString& text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

NodeReading JudgeNode(NodeRecord& record, std::optional<quint16> value, const RegisterReader& readRule)
{
    Judging j{record, !value, value.value_or(0), !value, value ? LogColour::Green : LogColour::Maroon, {}};
    switch (record.alarm_mode) {
    case NoAlarm: j.Add(QStringLiteral("None alarm set"), 19); break;
    case CustomAlarm: j.Custom(); break;
    case RemoteAlarm: j.Remote(readRule); break;
    default: break;
    }

    NodeReading reading{j.readFailed, j.v, {}, j.description, j.colour};
    const QString& name = record.node_name;
    if (j.readFailed) {
        reading.outcome = Padded(name + QStringLiteral(":Read Failed"), 30);
    } else if (record.alarm_mode == NoAlarm || record.data_mode == Analog) {
        reading.outcome = Padded(name + QLatin1Char(':') + QString::number(j.v), 20);
    } else if (j.v == SwitchNO) {
        reading.outcome = Padded(name + QStringLiteral(":NO"), 20);
    } else if (j.v == SwitchNC) {
        reading.outcome = Padded(name + QStringLiteral(":NC"), 20);
    } else {
        reading.outcome = Padded(name + QStringLiteral(":Data error"), 20);
        reading.colour = LogColour::Maroon;
    }
    // The colour is the judgement's own working state; the verdict is what it tells.
    if (j.readFailed)
        reading.verdict = NodeVerdict::Failed;
    else if (reading.colour == LogColour::Red)
        reading.verdict = NodeVerdict::Alarm;
    else if (reading.colour == LogColour::Green)
        reading.verdict = NodeVerdict::Normal;
    else
        reading.verdict = NodeVerdict::AlarmDataUnavailable;
    return reading;
}
