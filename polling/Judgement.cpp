/*
 * Turns one decoded read into a NodeReading by applying the record's alarm rule, then building the
 * outcome text and the verdict. JudgeNode wraps a single register and passes it to JudgeValue,
 * which sets up a Judging with a starting colour, maroon after a failed read and green otherwise.
 * Custom or Remote may then change that colour and extend the description. Remote also writes the
 * rule it reads into the caller's record, so the outcome text must be built after it. The verdict
 * comes last because it is taken from the final colour.
 */
#include "polling/Judgement.h"

#include "polling/LogColours.h"

#include <QLocale>
#include <cmath>
#include <span>

namespace {

// The switch states of a NO/NC signal.
constexpr quint16 SwitchNO = 65535;
constexpr quint16 SwitchNC = 0;

enum AlarmMode : quint16 { CustomAlarm = 0, RemoteAlarm = 1, NoAlarm = 2 };
enum DataMode : quint16 { Analog = 0, Switch = 1 };

// A limit as the description shows it: a whole number as an integer (a plain register's
// limits as they always were), else its shortest decimals.
QString LimitText(double limit)
{
    // The bound lies just below 2^53, so the cast cannot overflow: 40.0 gives "40", while 2.5 and
    // infinities go to the line below.
    if (limit == std::trunc(limit) && std::fabs(limit) < 9.0e15)
        return QString::number(qint64(limit));
    return QString::number(limit, 'f', QLocale::FloatingPointShortest);
}

// What the switch rules compare: NO (SwitchNO) or NC (SwitchNC), or any other word for
// a value that is neither. A bit is NO when set; a register is compared as it always
// was; a wide value is NC when all its bits are clear, NO when all are set.
quint16 SwitchWord(const NodeRecord& r, const std::vector<quint16>& registers, const EngineeringValue& value)
{
    // This 0 equals SwitchNC, so a failed read is told apart only by readFailed, which SwitchAlarm
    // and the outcome text test first.
    if (!value.ok || registers.empty())
        return 0;
    const DataType type = r.value.data_type;
    if (IsBitCommand(r.command) || type == DataType::Bit)
        return value.raw.ToDouble() != 0 ? SwitchNO : SwitchNC;
    const int count = RegisterCount(type);
    if (count == 1)
        return registers.front();
    // Needs at least `count` registers. Two registers of 0xFFFF give NO, two of 0 give NC, and 0
    // with 1 gives the word 1, which is neither.
    const quint64 bits = WireToBits(std::span(registers).first(size_t(count)), r.value.word_order);
    const quint64 all = count == 4 ? ~quint64(0) : 0xFFFFFFFFull;
    return bits == 0 ? SwitchNC : bits == all ? SwitchNO : 1;
}

// The working state of one judgement. JudgeValue initialises it by position, so the order of the
// fields matters; `r` is a reference, which is how the remote rule reaches the caller's record.
struct Judging {
    NodeRecord& r;
    // Tells only of the node's own read; a rule register that fails leaves it alone, so the
    // outcome still shows the value.
    bool readFailed;
    quint16 v; // the switch word
    double e;  // the engineering value
    // Keeps the remote analog comparison from running.
    bool noVerdict;
    QColor colour;
    QString description;

    void Add(const QString& text, int width) { description += Padded(text, width); }
    bool OutsideLimits() const
    {
        // Fetched at each call, so limits RemoteLimit has just stored count at once. A value equal
        // to a limit is inside: with 10 to 50, 50 is normal and 50.1 is outside.
        const EngineeringLimits limits = LimitsOf(r);
        return e < limits.lower || e > limits.upper;
    }
    // The alarm of a switch whose alarm state is `alarmState`.
    void SwitchAlarm(quint16 alarmState)
    {
        if (!readFailed && v == alarmState)
            colour = LogColour::Red;
    }

    // Judges from the record alone and reads nothing from the device. After a failed read the rule
    // is still described, but the colour stays maroon.
    void Custom()
    {
        Add(QStringLiteral("Custom alarm setting"), 24);
        if (r.data_mode == Analog) {
            Add(QStringLiteral("Date type:Analog"), 20);
            const EngineeringLimits limits = LimitsOf(r);
            // The caption takes 12 of the 17 characters, so "Lower limit:40" gets three blanks; a
            // longer number pushes the later pieces to the right.
            Add(QStringLiteral("Lower limit:") + LimitText(limits.lower), 17);
            Add(QStringLiteral("Upper limit:") + LimitText(limits.upper), 17);
            // After a failed read `e` is 0, which limits of 10 to 50 would otherwise turn into a
            // red alarm.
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
        // The type register decides which rule registers follow. If it cannot be read, the record
        // keeps its former rule.
        const std::optional<quint16> type = read(r.node, r.data_mode_addres);
        if (!type) {
            Add(QStringLiteral("Date type:Read failed"), 24);
            colour = LogColour::Maroon;
            return;
        }
        // Only the last decimal digit counts: 21 gives 1, a switch, and 10 gives 0, analog.
        r.data_mode = *type % 10;
        if (r.data_mode == Analog) {
            Add(QStringLiteral("Date type:Analog"), 18);
            RemoteLimit(read, r.lower_limit_addres, QStringLiteral("Lower limit:"), r.lower_limit, r.value.lower_limit);
            RemoteLimit(read, r.upper_limit_addres, QStringLiteral("Upper limit:"), r.upper_limit, r.value.upper_limit);
            // Both limits must be stored before this comparison. A failed own read or a failed
            // limit skips it, so maroon is not overwritten.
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
                // The device's 1 becomes the record's 0, which Custom reads as a NO alarm.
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

    // The device's limit register has the node's signedness, scale and offset.
    void RemoteLimit(const RegisterReader& read, quint16 reg, const QString& caption, quint16& limit,
                     double& engineering)
    {
        if (const std::optional<quint16> value = read(r.node, reg)) {
            // A copy, so narrowing a wide type to the limit's single register leaves the node's
            // own type untouched. With S16, scale 0.1 and offset 0, register 65436 is -100 and the
            // limit is -10.
            ValueKeys keys = r.value;
            keys.data_type = IsSigned(keys.data_type) ? DataType::S16 : DataType::U16;
            const quint16 registers[] = {*value};
            const EngineeringValue decoded = DecodeValue(keys, registers);
            const double e = decoded.ok ? decoded.value : double(*value);
            Add(caption + LimitText(e), 16);
            // Both forms are kept because LimitsOf uses the 16-bit one for a plain register and
            // the engineering one for a typed node.
            limit = *value;
            engineering = e;
        } else {
            Add(caption + QStringLiteral("Read failed"), 24);
            // The record still holds the former limit here, so comparing would mix an old limit
            // with a new one.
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

EngineeringLimits LimitsOf(const NodeRecord& record)
{
    if (IsPlainRegister(record.value))
        return {double(record.lower_limit), double(record.upper_limit)};
    return {record.value.lower_limit, record.value.upper_limit};
}

NodeReading JudgeNode(NodeRecord& record, std::optional<quint16> value, const RegisterReader& readRule)
{
    if (!value)
        return JudgeValue(record, {}, EngineeringValue{}, readRule);
    const std::vector<quint16> registers{*value};
    return JudgeValue(record, registers, DecodeValue(record.value, registers), readRule);
}

NodeReading JudgeValue(NodeRecord& record, const std::vector<quint16>& registers, const EngineeringValue& value,
                       const RegisterReader& readRule)
{
    const bool failed = !value.ok;
    Judging j{record,  failed, SwitchWord(record, registers, value), failed ? 0 : value.value, failed,
              failed ? LogColour::Maroon : LogColour::Green, {}};
    switch (record.alarm_mode) {
    case NoAlarm: j.Add(QStringLiteral("None alarm set"), 19); break;
    case CustomAlarm: j.Custom(); break;
    case RemoteAlarm: j.Remote(readRule); break;
    // Any other alarm mode adds no description and keeps the starting colour.
    default: break;
    }

    NodeReading reading;
    reading.readFailed = failed;
    reading.description = j.description;
    reading.colour = j.colour;
    if (!failed) {
        reading.value = registers.empty() ? 0 : registers.front();
        reading.registers = registers;
        reading.engineering = value.value;
        reading.valueText = value.text;
    } else {
        reading.reason = value.reason;
    }
    const QString& name = record.node_name;
    if (j.readFailed) {
        reading.outcome = Padded(name + QStringLiteral(":Read Failed"), 30);
    } else if (record.alarm_mode == NoAlarm || record.data_mode == Analog) {
        // Without an alarm rule the data mode is ignored and the value itself is shown.
        reading.outcome = Padded(name + QLatin1Char(':') + reading.valueText, 20);
    } else if (j.v == SwitchNO) {
        reading.outcome = Padded(name + QStringLiteral(":NO"), 20);
    } else if (j.v == SwitchNC) {
        reading.outcome = Padded(name + QStringLiteral(":NC"), 20);
    } else {
        reading.outcome = Padded(name + QStringLiteral(":Data error"), 20);
        // Replaces whatever colour the rule chose: a switch register holding 7 is neither state,
        // so its verdict becomes AlarmDataUnavailable.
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
