// The judgement of a typed node: analog limits against the engineering value, the
// switch rules on bits and wide values, the remote rule's limits with the node's
// signedness, scale and offset, and a failed decode judged as a failed read.
#include "polling/Judgement.h"
#include "polling/LogColours.h"

#include <QTest>
#include <map>

// Checks JudgeValue from raw register words to the logged message, one table row per case. Each
// row is turned into a NodeRecord, its words are decoded, and the decoded value is judged with a
// reader that answers rule registers from a map instead of a line. The outcome is compared as
// exact text, colour and verdict. The engineering limits are read from the record only after the
// judgement, because the remote rule replaces them there.
Q_DECLARE_METATYPE(NodeVerdict)

namespace {

using Registers = std::vector<quint16>;
using Device = std::map<int, int>;

// Rule registers: data type 10, NO/NC alarm type 11, lower limit 12, upper 13.
NodeRecord Record(const QString& keys, quint16 command, quint16 alarmMode, quint16 dataMode, quint16 switchMode,
                  double lower, double upper)
{
    NodeRecord r;
    r.node_name = QStringLiteral("T");
    r.node = 7;
    r.command = command;
    r.alarm_mode = alarmMode;
    r.data_mode = dataMode;
    r.switch_signal_alarm_mode = switchMode;
    r.data_mode_addres = 10;
    r.switch_signal_alarm_mode_addres = 11;
    r.lower_limit_addres = 12;
    r.upper_limit_addres = 13;
    // "s16 0.1 -40 °C": type, scale, offset, unit.
    const QStringList k = keys.split(QLatin1Char(' '));
    // Parts left out of the key string fall back to defaults: "u32" alone gives scale 1, offset 0
    // and an empty unit. The order is fixed, so a row that needs an offset must also spell out the
    // scale.
    ParseDataType(k.value(0), r.value.data_type);
    r.value.scale = k.value(1, QStringLiteral("1")).toDouble();
    r.value.offset = k.value(2, QStringLiteral("0")).toDouble();
    r.value.unit = k.value(3);
    r.value.lower_limit = lower;
    r.value.upper_limit = upper;
    return r;
}

// Turns a colour into a word so that a mismatch reads clearly; a colour outside these three comes
// back as its #rrggbb name and so fails the comparison visibly.
QString ColourName(const QColor& colour)
{
    if (colour == LogColour::Green)
        return QStringLiteral("green");
    if (colour == LogColour::Red)
        return QStringLiteral("red");
    if (colour == LogColour::Maroon)
        return QStringLiteral("maroon");
    return colour.name();
}

// The trailing blanks count, since messages are compared exactly: the two alarm setting texts are
// 24 characters wide, the two data type texts 20.
const QString kCustom = QStringLiteral("Custom alarm setting    ");
const QString kAnalog = QStringLiteral("Date type:Analog    ");
const QString kSwitch = QStringLiteral("Date type:NO/NC     ");
const QString kRemote = QStringLiteral("Read alarm remotely     ");

} // namespace

class JudgeValueTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with judge() by name and runs judge() once for each row.
    void judge_data();
    void judge();
    void plainLimitsAreTheRecords();
};

void JudgeValueTest::judge_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("alarmMode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<int>("switchMode");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<Registers>("registers"); // empty: the read failed
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<NodeVerdict>("verdict");
    QTest::addColumn<QString>("limits"); // the engineering limits afterwards

    const Device none;
    // 0xFF33 is -205 as a signed word, times 0.1 gives -20.5, just under -20.
    QTest::newRow("s16 below a negative limit")
        << "s16 0.1 0 °C" << 3 << 0 << 0 << 0 << -20.0 << 85.5 << Registers{0xFF33} << none
        << "T:-20.5 °C          " + kCustom + kAnalog + "Lower limit:-20  Upper limit:85.5 " << "red"
        << NodeVerdict::Alarm << "-20 85.5";
    // 0xFF39 is -199, so -19.9; read as unsigned it would be 65337, or 6533.7, far above 85.5.
    QTest::newRow("s16 inside, a plain register would be above")
        << "s16 0.1 0 °C" << 3 << 0 << 0 << 0 << -20.0 << 85.5 << Registers{0xFF39} << none
        << "T:-19.9 °C          " + kCustom + kAnalog + "Lower limit:-20  Upper limit:85.5 " << "green"
        << NodeVerdict::Normal << "-20 85.5";
    // The high word comes first: 1 * 65536 + 34465 = 100001, one over the limit.
    QTest::newRow("u32 above") << "u32" << 3 << 0 << 0 << 0 << 0.0 << 100000.0 << Registers{0x0001, 0x86A1} << none
                               << "T:100001            " + kCustom + kAnalog + "Lower limit:0    Upper limit:100000"
                               << "red" << NodeVerdict::Alarm << "0 100000";
    // Scale is applied before offset: 20 * 0.5 - 10 = 0. A value equal to the upper limit is still
    // normal.
    QTest::newRow("offset: at the limit") << "u16 0.5 -10" << 3 << 0 << 0 << 0 << -10.0 << 0.0 << Registers{20} << none
                                          << "T:0.0               " + kCustom + kAnalog
            + "Lower limit:-10  Upper limit:0    "
                                          << "green" << NodeVerdict::Normal << "-10 0";
    // With alarm mode 2 the limits are not consulted, otherwise 123456 would lie above the upper
    // limit of 0.
    QTest::newRow("no alarm, a float") << "f32 1 0 m3" << 4 << 2 << 0 << 0 << 0.0 << 0.0
                                       << Registers{0x47F1, 0x2000} << none << "T:123456.00 m3      None alarm set     "
                                       << "green" << NodeVerdict::Normal << "0 0";
    // The words arrive but form a NaN, so the node is reported as a failed read and not as a
    // number.
    QTest::newRow("a failed decode") << "f32" << 3 << 2 << 0 << 0 << 0.0 << 0.0 << Registers{0x7FC0, 0x0000} << none
                                     << "T:Read Failed                 None alarm set     " << "maroon"
                                     << NodeVerdict::Failed << "0 0";
    // Bit 1 reads as NO, and switch mode 0 alarms on NO.
    QTest::newRow("discrete input 1: NO") << "u16" << 2 << 0 << 1 << 0 << 0.0 << 0.0 << Registers{1} << none
                                          << "T:NO                " + kCustom + kSwitch + "Alarm type:NO alarm    "
                                          << "red" << NodeVerdict::Alarm << "0 0";
    QTest::newRow("coil 0: NC, NO alarm") << "u16" << 1 << 0 << 1 << 0 << 0.0 << 0.0 << Registers{0} << none
                                          << "T:NC                " + kCustom + kSwitch + "Alarm type:NO alarm    "
                                          << "green" << NodeVerdict::Normal << "0 0";
    QTest::newRow("bit of a register set: NO") << "bit" << 3 << 0 << 1 << 1 << 0.0 << 0.0 << Registers{0x0001} << none
                                               << "T:NO                " + kCustom + kSwitch
            + "Alarm type:NC alarm    "
                                               << "green" << NodeVerdict::Normal << "0 0";
    // A wide value is NC only when both words are 0; switch mode 1 alarms on NC.
    QTest::newRow("u32 all clear: NC") << "u32" << 3 << 0 << 1 << 1 << 0.0 << 0.0 << Registers{0, 0} << none
                                       << "T:NC                " + kCustom + kSwitch + "Alarm type:NC alarm    "
                                       << "red" << NodeVerdict::Alarm << "0 0";
    // A wide value of 1 is neither state, unlike a single bit of 1, so no alarm can be decided.
    QTest::newRow("u32 neither: data error") << "u32" << 3 << 0 << 1 << 1 << 0.0 << 0.0 << Registers{0, 1} << none
                                             << "T:Data error        " + kCustom + kSwitch
            + "Alarm type:NC alarm    "
                                             << "maroon" << NodeVerdict::AlarmDataUnavailable << "0 0";
    // The limit registers go through the node's own type and scale: 0xFF38 is -200, giving -20,
    // and 500 gives 50. The value 0xFF9C is -100, giving -10, which lies between them. Register 10
    // holding 0 selects analog, and register 11 can be absent.
    QTest::newRow("remote s16 scaled limits")
        << "s16 0.1" << 3 << 1 << 0 << 0 << 0.0 << 0.0 << Registers{0xFF9C}
        << Device{{10, 0}, {12, 0xFF38}, {13, 500}}
        << "T:-10.0             " + kRemote + "Date type:Analog  Lower limit:-20 Upper limit:50  " << "green"
        << NodeVerdict::Normal << "-20 50";
    // The offset shifts limits and value alike: 60 - 100 = -40, 200 - 100 = 100, and 50 - 100 =
    // -50 falls below.
    QTest::newRow("remote u16 with an offset, below")
        << "u16 1 -100" << 3 << 1 << 0 << 0 << 0.0 << 0.0 << Registers{50} << Device{{10, 0}, {12, 60}, {13, 200}}
        << "T:-50               " + kRemote + "Date type:Analog  Lower limit:-40 Upper limit:100 " << "red"
        << NodeVerdict::Alarm << "-40 100";
}

void JudgeValueTest::judge()
{
    QFETCH(QString, keys);
    QFETCH(int, command);
    QFETCH(int, alarmMode);
    QFETCH(int, dataMode);
    QFETCH(int, switchMode);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(Registers, registers);
    QFETCH(Device, device);
    QFETCH(QString, message);
    QFETCH(QString, colour);
    QFETCH(NodeVerdict, verdict);
    QFETCH(QString, limits);

    NodeRecord record = Record(keys, quint16(command), quint16(alarmMode), quint16(dataMode), quint16(switchMode),
                               lower, upper);
    // Bit commands decode the first word alone, so their rows must supply at least one.
    const EngineeringValue value = IsBitCommand(command) ? DecodeBitValue(record.value, registers.front())
                                                         : DecodeValue(record.value, registers);
    // The first argument is ignored; a register absent from the map answers nullopt, like a failed
    // read.
    const RegisterReader reader = [&](quint16, quint16 reg) -> std::optional<quint16> {
        const auto found = device.find(reg);
        return found == device.end() ? std::nullopt : std::optional<quint16>(quint16(found->second));
    };
    const NodeReading reading = JudgeValue(record, registers, value, reader);
    QCOMPARE(reading.Message(), message);
    QCOMPARE(ColourName(reading.colour), colour);
    QCOMPARE(reading.verdict, verdict);
    QCOMPARE(reading.readFailed, !value.ok);
    // A failed decode must not pass on its raw words, so the reading carries none.
    QCOMPARE(reading.registers, value.ok ? registers : Registers{});
    if (value.ok) {
        QCOMPARE(reading.engineering, value.value);
        QCOMPARE(reading.valueText, value.text);
    } else {
        QCOMPARE(reading.reason, value.reason);
    }
    // Taken from the same record JudgeValue was given, so remote rows that began with 0 and 0 show
    // the limits read from the device.
    const EngineeringLimits after = LimitsOf(record);
    QCOMPARE(QStringLiteral("%1 %2").arg(after.lower).arg(after.upper), limits);
}

// A node without value keys keeps its 16-bit limits, whatever the value keys' limits.
void JudgeValueTest::plainLimitsAreTheRecords()
{
    NodeRecord record;
    record.lower_limit = 100;
    record.upper_limit = 500;
    // A decoy: if LimitsOf took the value keys' limits here, lower would come out as -1 instead of
    // 100.
    record.value.lower_limit = -1;
    const EngineeringLimits limits = LimitsOf(record);
    QCOMPARE(limits.lower, 100.0);
    QCOMPARE(limits.upper, 500.0);
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(JudgeValueTest)
#include "JudgeValue_test.moc"
