// What the alarm list, the main window's count, the sound and the desktop notices make of
// an alarm's state: rows, the count, the state's words, the rule's words, values in the
// node's engineering form, where a shelf ends, when a notice is shown, replaced or
// closed; and the [form] keys of the notices and the sound read from a real file.
#include "alarms/AlarmFormKeys.h"
#include "alarms/AlarmList.h"
#include "alarms/AlarmNotice.h"
#include "config/IniFile.h"
#include "history/AlarmCsv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "a" active, "u" unacknowledged, "s" shelved, "r" from before the restart.
AlarmState State(const QString& flags)
{
    AlarmState alarm;
    alarm.active = flags.contains(QLatin1Char('a'));
    alarm.unacknowledged = flags.contains(QLatin1Char('u'));
    alarm.shelved = flags.contains(QLatin1Char('s'));
    alarm.beforeRestart = flags.contains(QLatin1Char('r'));
    alarm.shelvedUntil = QDateTime(QDate(2026, 12, 22), QTime(0, 14, 58)).toMSecsSinceEpoch();
    return alarm;
}

} // namespace

class AlarmListTest : public QObject {
    Q_OBJECT
private slots:
    void rowsCountAndSound_data();
    void rowsCountAndSound();
    void ruleAndValueTexts_data();
    void ruleAndValueTexts();
    void shelfEnd_data();
    void shelfEnd();
    void notices_data();
    void notices();
    void formKeys_data();
    void formKeys();
    void journalCsv();
};

void AlarmListTest::rowsCountAndSound_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("priority");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<QString>("state");
    const int critical = int(AlarmPriority::Critical), high = int(AlarmPriority::High);
    QTest::newRow("normal") << "" << critical << false << false << false << "normal";
    QTest::newRow("active unacknowledged, critical")
        << "au" << critical << true << true << true << "active unacknowledged";
    QTest::newRow("active unacknowledged, high: silent")
        << "au" << high << true << true << false << "active unacknowledged";
    QTest::newRow("active acknowledged") << "a" << critical << true << false << false << "active acknowledged";
    QTest::newRow("cleared unacknowledged")
        << "u" << critical << true << true << true << "cleared unacknowledged";
    QTest::newRow("shelved, unacknowledged: listed, not counted, silent")
        << "aus" << critical << true << false << false << "shelved until 2026-12-22 00:14:58";
    QTest::newRow("shelved and cleared") << "s" << high << true << false << false
                                         << "shelved until 2026-12-22 00:14:58";
    QTest::newRow("before restart") << "aur" << high << true << true << false
                                    << "active unacknowledged (before restart)";
}

void AlarmListTest::rowsCountAndSound()
{
    QFETCH(QString, flags);
    QFETCH(int, priority);
    QFETCH(bool, listed);
    QFETCH(bool, counted);
    QFETCH(bool, sounds);
    QFETCH(QString, state);
    const AlarmState alarm = State(flags);
    QCOMPARE(Listed(alarm), listed);
    QCOMPARE(AwaitsOperator(alarm), counted);
    QCOMPARE(Sounds(alarm, AlarmPriority(priority)), sounds);
    QCOMPARE(StateText(alarm), state);
}

void AlarmListTest::ruleAndValueTexts_data()
{
    QTest::addColumn<int>("alarmMode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<int>("switchMode");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("value"); // of 600
    QTest::newRow("custom analog") << 0 << 0 << 0 << 1.0 << "" << "outside 100 to 500" << "600";
    QTest::newRow("custom analog with scale and unit")
        << 0 << 0 << 0 << 0.1 << "°C" << "outside 100.0 °C to 500.0 °C" << "600.0 °C";
    QTest::newRow("switch, NO alarm") << 0 << 1 << 0 << 1.0 << "" << "NO alarm" << "600";
    QTest::newRow("switch, NC alarm") << 0 << 1 << 1 << 1.0 << "" << "NC alarm" << "600";
    QTest::newRow("read remotely") << 1 << 0 << 0 << 1.0 << "" << "read remotely" << "600";
    QTest::newRow("no alarm") << 2 << 0 << 0 << 1.0 << "" << "none" << "600";
}

void AlarmListTest::ruleAndValueTexts()
{
    QFETCH(int, alarmMode);
    QFETCH(int, dataMode);
    QFETCH(int, switchMode);
    QFETCH(double, scale);
    QFETCH(QString, unit);
    QFETCH(QString, rule);
    QFETCH(QString, value);
    NodeRecord record{};
    record.alarm_mode = quint16(alarmMode);
    record.data_mode = quint16(dataMode);
    record.switch_signal_alarm_mode = quint16(switchMode);
    record.lower_limit = 100;
    record.upper_limit = 500;
    record.value.scale = scale;
    record.value.unit = unit;
    QCOMPARE(RuleText(record), rule);
    QCOMPARE(ValueText(record, 600.0), value);
    QCOMPARE(ValueText(record, std::nullopt), QString());
}

void AlarmListTest::shelfEnd_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QTime>("until");
    QTest::addColumn<QDateTime>("end");
    const QDate day(2026, 12, 21);
    QTest::newRow("15 min") << int(ShelfChoice::Minutes15) << QTime() << QDateTime(day, QTime(10, 15));
    QTest::newRow("1 h") << int(ShelfChoice::Hour1) << QTime() << QDateTime(day, QTime(11, 0));
    QTest::newRow("8 h") << int(ShelfChoice::Hours8) << QTime() << QDateTime(day, QTime(18, 0));
    QTest::newRow("until later today") << int(ShelfChoice::UntilTime) << QTime(16, 30)
                                       << QDateTime(day, QTime(16, 30));
    QTest::newRow("until a time passed: tomorrow")
        << int(ShelfChoice::UntilTime) << QTime(9, 0) << QDateTime(day.addDays(1), QTime(9, 0));
    QTest::newRow("until now: tomorrow") << int(ShelfChoice::UntilTime) << QTime(10, 0)
                                         << QDateTime(day.addDays(1), QTime(10, 0));
}

void AlarmListTest::shelfEnd()
{
    QFETCH(int, choice);
    QFETCH(QTime, until);
    QFETCH(QDateTime, end);
    QCOMPARE(ShelfEnd(ShelfChoice(choice), QDateTime(QDate(2026, 12, 21), QTime(10, 0)), until), end);
}

void AlarmListTest::notices_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("transition");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("critical");
    const int raised = int(AlarmTransitionKind::Raised), cleared = int(AlarmTransitionKind::Cleared),
              acknowledged = int(AlarmTransitionKind::Acknowledged), shelved = int(AlarmTransitionKind::Shelved);
    const int none = NoticeStep::None, show = NoticeStep::Show, close = NoticeStep::Close;
    QTest::newRow("raised, critical") << false << int(AlarmPriority::Critical) << "au" << raised << show << true;
    QTest::newRow("raised, high") << false << int(AlarmPriority::High) << "au" << raised << show << false;
    QTest::newRow("raised, medium: none") << false << int(AlarmPriority::Medium) << "au" << raised << none << false;
    QTest::newRow("raised, low: none") << false << int(AlarmPriority::Low) << "au" << raised << none << false;
    QTest::newRow("acknowledged while active: replaced")
        << true << int(AlarmPriority::High) << "a" << acknowledged << show << false;
    QTest::newRow("cleared unacknowledged: replaced")
        << true << int(AlarmPriority::Critical) << "u" << cleared << show << true;
    QTest::newRow("cleared after acknowledgement: closed")
        << true << int(AlarmPriority::High) << "" << cleared << close << false;
    QTest::newRow("acknowledged after clearing: closed")
        << true << int(AlarmPriority::High) << "" << acknowledged << close << false;
    QTest::newRow("shelved: closed") << true << int(AlarmPriority::High) << "aus" << shelved << close << false;
    QTest::newRow("acknowledged, none shown: none")
        << false << int(AlarmPriority::High) << "a" << acknowledged << none << false;
    QTest::newRow("cleared, none shown: none") << false << int(AlarmPriority::High) << "" << cleared << none << false;
}

void AlarmListTest::notices()
{
    QFETCH(bool, shown);
    QFETCH(int, priority);
    QFETCH(QString, after);
    QFETCH(int, transition);
    QFETCH(int, step);
    QFETCH(bool, critical);
    const NoticeStep decided = DecideNotice(shown, AlarmPriority(priority), State(after),
                                            {{AlarmTransitionKind(transition), 0, std::nullopt, {}}});
    QCOMPARE(int(decided.kind), step);
    if (step == NoticeStep::Show)
        QCOMPARE(decided.critical, critical);
    QCOMPARE(int(DecideNotice(shown, AlarmPriority(priority), State(after), {}).kind), int(NoticeStep::None));
    QCOMPARE(NoticeKey(QStringLiteral("node_info1"), true), QStringLiteral("node_info1/communication"));
}

void AlarmListTest::formKeys_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("notices");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QString>("problem");
    QTest::newRow("unset: both off") << QByteArray() << false << false << "";
    QTest::newRow("both on") << QByteArray("alarm_notices=1\nalarm_sound=1\n") << true << true << "";
    QTest::newRow("0: off") << QByteArray("alarm_notices=0\nalarm_sound=0\n") << false << false << "";
    QTest::newRow("wrong: off, said")
        << QByteArray("alarm_sound=yes\n") << false << false << "form: alarm_sound 'yes' is not 0 or 1; 0 is used";
}

void AlarmListTest::formKeys()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, notices);
    QFETCH(bool, sound);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[form]\ncaption=C\n" + lines + "[node_info1]\nnode_name=A\n");
    file.close();
    QStringList problems;
    const AlarmFormKeys keys = ReadAlarmFormKeys(IniFile(path), problems);
    QCOMPARE(keys.notices, notices);
    QCOMPARE(keys.sound, sound);
    QCOMPARE(problems, problem.isEmpty() ? QStringList() : QStringList{problem});
}

void AlarmListTest::journalCsv()
{
    QCOMPARE(AlarmCsvHeader(), QStringLiteral("time,node,alarm,transition,value,priority,user\r\n"));
    const qint64 time = QDateTime(QDate(2026, 12, 21), QTime(23, 59, 58)).toMSecsSinceEpoch();
    const HistoryAlarm row{time, QStringLiteral("node_info1"), QStringLiteral("Boiler, east"), true,
                           QStringLiteral("acknowledged"), std::nullopt, QStringLiteral("high"),
                           QStringLiteral("anna")};
    QCOMPARE(CsvRecord(row, QString()), IsoLocalTime(time)
                                            + QStringLiteral(",\"Boiler, east\",communication,acknowledged,,high,anna\r\n"));
}

QTEST_GUILESS_MAIN(AlarmListTest)
#include "AlarmList_test.moc"
