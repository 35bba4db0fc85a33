// The judgement of one node read, with the rule registers given by the test: the entry's
// texts, its colour, the verdict, the registers read in the remote mode and what is
// stored into the record. No station and no line.
#include "polling/Judgement.h"
#include "polling/LogColours.h"

#include <QTest>
#include <map>

// Runs JudgeNode on one record and one read value per row, with a lambda over a small map standing
// in for the device's rule registers. Record builds the node, the lambda notes which registers are
// asked for, and the row states the message, colour, verdict, those registers and the rule values
// left in the record. JudgeNode both returns a reading and changes the record it is given, so the
// record is checked after the call. The metatype lets a verdict be a column of the test table.
Q_DECLARE_METATYPE(NodeVerdict)

namespace {

// The rule registers: data type 10, NO/NC alarm type 11, lower limit 12, upper 13.
NodeRecord Record(quint16 alarmMode, quint16 dataMode, quint16 switchMode)
{
    NodeRecord record;
    record.node_name = QStringLiteral("Tank");
    record.node = 7;
    record.command = 3;
    record.alarm_mode = alarmMode;
    record.data_mode = dataMode;
    record.switch_signal_alarm_mode = switchMode;
    record.lower_limit = 100;
    record.upper_limit = 500;
    // The four addresses differ, so the list of registers asked for shows which rule parts were
    // read and in what order.
    record.data_mode_addres = 10;
    record.switch_signal_alarm_mode_addres = 11;
    record.lower_limit_addres = 12;
    record.upper_limit_addres = 13;
    return record;
}

using Registers = std::map<int, int>;

QString ColourName(const QColor& colour)
{
    if (colour == LogColour::Green)
        return QStringLiteral("green");
    if (colour == LogColour::Red)
        return QStringLiteral("red");
    if (colour == LogColour::Maroon)
        return QStringLiteral("maroon");
    // Any other colour comes back as its hex name, so a failed comparison shows what was really
    // set.
    return colour.name();
}

} // namespace

class JudgeNodeTest : public QObject {
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
};

void JudgeNodeTest::judge_data()
{
    QTest::addColumn<int>("alarmMode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<int>("switchMode");
    QTest::addColumn<int>("value");        // -1: the node's own read failed
    QTest::addColumn<Registers>("device"); // rule registers that can be read
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<NodeVerdict>("verdict");
    QTest::addColumn<QString>("read");   // rule registers asked for, in order
    QTest::addColumn<QString>("stored"); // data_mode switch lower upper afterwards

    // The spaces at the end of these pieces are part of the columns in the log and are compared
    // too.
    const QString custom = QStringLiteral("Custom alarm setting    ");
    const QString analog = custom + QStringLiteral("Date type:Analog    Lower limit:100  Upper limit:500  ");
    const QString remote = QStringLiteral("Read alarm remotely     ");
    // Name and value together fill 20 characters: "Tank:250" and 12 spaces. A failed read is
    // padded to a wider column.
    QTest::newRow("no alarm") << 2 << 0 << 0 << 250 << Registers{} << "Tank:250            None alarm set     "
                              << "green" << NodeVerdict::Normal << ""
                              << "0 0 100 500";
    QTest::newRow("failed, no alarm") << 2 << 0 << 0 << -1 << Registers{}
                                      << "Tank:Read Failed              None alarm set     "
                                      << "maroon" << NodeVerdict::Failed << ""
                                      << "0 0 100 500";
    // The limits themselves are still normal: 500 against an upper limit of 500 is green, 501 in
    // the next row is an alarm.
    QTest::newRow("custom analog, at the limit")
        << 0 << 0 << 0 << 500 << Registers{} << "Tank:500            " + analog << "green" << NodeVerdict::Normal << ""
        << "0 0 100 500";
    QTest::newRow("custom analog, above")
        << 0 << 0 << 0 << 501 << Registers{} << "Tank:501            " + analog << "red" << NodeVerdict::Alarm << ""
        << "0 0 100 500";
    // A failed read still lists the rule, but it cannot be an alarm: the verdict is Failed.
    QTest::newRow("custom analog, failed")
        << 0 << 0 << 0 << -1 << Registers{} << "Tank:Read Failed              " + analog << "maroon"
        << NodeVerdict::Failed << ""
        << "0 0 100 500";
    // A value of 0 is the state NC, and mode 1 in the record alarms on NC, so the two together are
    // an alarm.
    QTest::newRow("custom NC alarm, NC") << 0 << 1 << 1 << 0 << Registers{}
                                         << "Tank:NC             " + custom
            + "Date type:NO/NC     Alarm type:NC alarm    "
                                         << "red" << NodeVerdict::Alarm << ""
                                         << "1 1 100 500";
    // 7 is no switch state, so the rule cannot be applied. That is a verdict of its own, neither
    // normal nor an alarm.
    QTest::newRow("custom NO/NC, no switch state")
        << 0 << 1 << 0 << 7 << Registers{}
        << "Tank:Data error     " + custom + "Date type:NO/NC     Alarm type:NO alarm    "
        << "maroon" << NodeVerdict::AlarmDataUnavailable << ""
        << "1 0 100 500";
    // The record starts with data mode 5 and switch mode 7 to show what gets overwritten. Register
    // 10 holds 10, read as analog and stored as 0; the limits become 20 and 80. Register 11 is not
    // asked for, so the 7 stays.
    QTest::newRow("remote analog, inside")
        << 1 << 5 << 7 << 42 << Registers{{10, 10}, {12, 20}, {13, 80}}
        << "Tank:42             " + remote + "Date type:Analog  Lower limit:20  Upper limit:80  "
        << "green" << NodeVerdict::Normal << "10 12 13"
        << "0 7 20 80";
    QTest::newRow("remote analog, below")
        << 1 << 5 << 7 << 19 << Registers{{10, 0}, {12, 20}, {13, 80}}
        << "Tank:19             " + remote + "Date type:Analog  Lower limit:20  Upper limit:80  "
        << "red" << NodeVerdict::Alarm << "10 12 13"
        << "0 7 20 80";
    // Register 13 is asked for but gives nothing. The lower limit is stored as 20 while the upper
    // keeps its 500. 19 is below 20, yet with one limit missing there is no alarm.
    QTest::newRow("remote analog, a limit unreadable")
        << 1 << 5 << 7 << 19 << Registers{{10, 0}, {12, 20}}
        << "Tank:19             " + remote + "Date type:Analog  Lower limit:20  Upper limit:Read failed "
        << "maroon" << NodeVerdict::AlarmDataUnavailable << "10 12 13"
        << "0 7 20 500";
    // Without the data type it is unknown which registers come next, so reading stops after
    // register 10 and the record keeps its rule.
    QTest::newRow("remote, data type unreadable")
        << 1 << 0 << 7 << 42 << Registers{} << "Tank:42             " + remote + "Date type:Read failed   "
        << "maroon" << NodeVerdict::AlarmDataUnavailable << "10"
        << "0 7 100 500";
    // The device's alarm type is coded the other way round from the record: 1 in register 11 means
    // NO alarm, which the record stores as 0. Value 65535 is the state NO, hence the alarm.
    QTest::newRow("remote NO/NC, device NO alarm, NO")
        << 1 << 0 << 7 << 65535 << Registers{{10, 21}, {11, 1}}
        << "Tank:NO             " + remote + "Date type:NO/NC     Alarm type:NO alarm    "
        << "red" << NodeVerdict::Alarm << "10 11"
        << "1 0 100 500";
    // 5 is no alarm type, so the record keeps its 7, while the data mode read before it is already
    // stored as 1.
    QTest::newRow("remote NO/NC, alarm type neither 0 nor 1")
        << 1 << 0 << 7 << 0 << Registers{{10, 1}, {11, 5}}
        << "Tank:NC             " + remote + "Date type:NO/NC     Alarm type:Data error  "
        << "maroon" << NodeVerdict::AlarmDataUnavailable << "10 11"
        << "1 7 100 500";
    // The rule is fetched even when the value is missing, so the entry can show it and the record
    // is up to date, with 30 and 40 in place of 100 and 500.
    QTest::newRow("remote, read failed: the rule is still read and stored")
        << 1 << 5 << 7 << -1 << Registers{{10, 0}, {12, 30}, {13, 40}}
        << "Tank:Read Failed              " + remote + "Date type:Analog  Lower limit:30  Upper limit:40  "
        << "maroon" << NodeVerdict::Failed << "10 12 13"
        << "0 7 30 40";
}

void JudgeNodeTest::judge()
{
    QFETCH(int, alarmMode);
    QFETCH(int, dataMode);
    QFETCH(int, switchMode);
    QFETCH(int, value);
    QFETCH(Registers, device);
    QFETCH(QString, message);
    QFETCH(QString, colour);
    QFETCH(NodeVerdict, verdict);
    QFETCH(QString, read);
    QFETCH(QString, stored);

    NodeRecord record = Record(quint16(alarmMode), quint16(dataMode), quint16(switchMode));
    QStringList asked;
    const RegisterReader reader = [&](quint16 slave, quint16 reg) -> std::optional<quint16> {
        // Every rule register is asked of the node's own slave.
        if (slave != 7)
            return std::nullopt;
        // Noted before the lookup, so a register that cannot be read is listed as well. A request
        // to another slave is not noted and would show as a gap in the list.
        asked.append(QString::number(reg));
        const auto found = device.find(reg);
        if (found == device.end())
            return std::nullopt;
        return quint16(found->second);
    };
    // The value is kept as an int up to here because 65535 is a real reading; cast to 16 bits
    // first, -1 would turn into the same number.
    const NodeReading reading = JudgeNode(record, value < 0 ? std::nullopt : std::optional<quint16>(quint16(value)),
                                          reader);
    QCOMPARE(reading.Message(), message);
    QCOMPARE(ColourName(reading.colour), colour);
    QCOMPARE(reading.verdict, verdict);
    // The flag follows the node's own read alone: an unreadable rule register leaves it false.
    QCOMPARE(reading.readFailed, value < 0);
    QCOMPARE(asked.join(QLatin1Char(' ')), read);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                 .arg(record.data_mode)
                 .arg(record.switch_signal_alarm_mode)
                 .arg(record.lower_limit)
                 .arg(record.upper_limit),
             stored);
}

// No application object is created; the judgement needs neither an event loop nor a window.
QTEST_APPLESS_MAIN(JudgeNodeTest)
#include "JudgeNode_test.moc"
