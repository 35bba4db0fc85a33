// The verdict a read leaves in the history, from the judgement of real node records.
#include "history/Verdict.h"

#include <QTest>
#include <map>

namespace {

// A device whose registers hold `registers`; any other register cannot be read.
RegisterReader Device(std::map<quint16, quint16> registers)
{
    // The map is captured by value, so the reader stays usable after Device() returns. The first
    // argument is ignored: the same registers answer whatever is passed there.
    return [registers](quint16, quint16 reg) -> std::optional<quint16> {
        const auto found = registers.find(reg);
        if (found == registers.end())
            return std::nullopt;
        return found->second;
    };
}

// The record holds its own limits, 100 and 500, and also the register addresses 10 to 13 where a
// remote rule is looked up. The rows vary only the two modes.
NodeRecord Record(quint16 alarmMode, quint16 dataMode)
{
    NodeRecord record;
    record.node_name = QStringLiteral("Boiler");
    record.node = 1;
    record.command = 3;
    record.alarm_mode = alarmMode;
    record.data_mode = dataMode;
    record.lower_limit = 100;
    record.upper_limit = 500;
    record.data_mode_addres = 10;
    record.lower_limit_addres = 11;
    record.upper_limit_addres = 12;
    record.switch_signal_alarm_mode_addres = 13;
    return record;
}

} // namespace

// Each row goes through JudgeNode, and ReadVerdict turns the reading into the text compared.
class VerdictTest : public QObject {
    Q_OBJECT
private slots:
    void verdict_data();
    void verdict();
};

void VerdictTest::verdict_data()
{
    QTest::addColumn<int>("alarmMode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<int>("value"); // -1: the read failed
    QTest::addColumn<QString>("verdict");
    QTest::newRow("green") << 0 << 0 << 250 << "normal";
    // A limit itself still belongs to the normal range: 500 passes, while 820 in the next row is
    // an alarm.
    QTest::newRow("at a limit") << 0 << 0 << 500 << "normal";
    QTest::newRow("red") << 0 << 0 << 820 << "alarm";
    QTest::newRow("no alarm rule") << 2 << 0 << 820 << "normal";
    QTest::newRow("failed") << 0 << 0 << -1 << "failed";
    // A failed read decides the verdict even though the device answers for two of the rule's
    // registers.
    QTest::newRow("failed, remote rule read") << 1 << 0 << -1 << "failed";
    QTest::newRow("no switch state") << 0 << 1 << 7
                                     << "Data error Custom alarm setting Date type:NO/NC Alarm type:NO alarm";
    // Register 10 gives 0 and register 11 gives 20, but 12 is not in the device's map, so the
    // upper limit cannot be had. The record's own 100 and 500 do not step in for it.
    QTest::newRow("remote limit unreadable")
        << 1 << 0 << 250 << "Read alarm remotely Date type:Analog Lower limit:20 Upper limit:Read failed";
}

void VerdictTest::verdict()
{
    QFETCH(int, alarmMode);
    QFETCH(int, dataMode);
    QFETCH(int, value);
    QFETCH(QString, verdict);
    // The modes are int columns narrowed here. The value column is int as well, because -1 has no
    // place in a quint16; it becomes an empty optional below.
    NodeRecord record = Record(quint16(alarmMode), quint16(dataMode));
    // The remote rule: analog, lower limit 20, the upper limit's register unreadable.
    const NodeReading reading = JudgeNode(record, value < 0 ? std::nullopt : std::optional<quint16>(quint16(value)),
                                          Device({{10, 0}, {11, 20}}));
    QCOMPARE(ReadVerdict(reading), verdict);
}

QTEST_APPLESS_MAIN(VerdictTest)
#include "Verdict_test.moc"
