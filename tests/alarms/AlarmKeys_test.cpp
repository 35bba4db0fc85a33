// A node's alarm keys as the operator writes them by hand: the defaults, good values,
// and every key out of range or not a number taking its default with one problem that
// names the section and the key.
#include "alarms/AlarmKeys.h"
#include "config/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class AlarmKeysTest : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
};

void AlarmKeysTest::keys_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("read"); // on off deadband priority comm
    QTest::addColumn<QString>("problem");
    QTest::newRow("none: the defaults") << QByteArray() << "0 0 0 high 3"
                                        << "";
    QTest::newRow("all set") << QByteArray("alarm_on_delay=5\nalarm_off_delay=10\nalarm_deadband=2.5\n"
                                           "alarm_priority=Critical\ncomm_alarm_after=0\n")
                             << "5000 10000 2.5 critical 0"
                             << "";
    QTest::newRow("hexadecimal delay") << QByteArray("alarm_on_delay=0x10\n") << "16000 0 0 high 3"
                                       << "";
    QTest::newRow("negative delay") << QByteArray("alarm_on_delay=-1\n") << "0 0 0 high 3"
                                    << "node_info1: alarm_on_delay '-1' is not 0 to 86400 seconds; the default is used";
    QTest::newRow("delay beyond a day") << QByteArray("alarm_off_delay=86401\n") << "0 0 0 high 3"
                                        << "node_info1: alarm_off_delay '86401' is not 0 to 86400 seconds; the default "
                                           "is used";
    QTest::newRow("delay not a number")
        << QByteArray("alarm_on_delay=soon\n") << "0 0 0 high 3"
        << "node_info1: alarm_on_delay 'soon' is not 0 to 86400 seconds; the default is "
           "used";
    QTest::newRow("deadband negative")
        << QByteArray("alarm_deadband=-2\n") << "0 0 0 high 3"
        << "node_info1: alarm_deadband '-2' is not a number of 0 or more; the default is "
           "used";
    QTest::newRow("deadband not finite")
        << QByteArray("alarm_deadband=inf\n") << "0 0 0 high 3"
        << "node_info1: alarm_deadband 'inf' is not a number of 0 or more; the default "
           "is used";
    QTest::newRow("unknown priority")
        << QByteArray("alarm_priority=urgent\n") << "0 0 0 high 3"
        << "node_info1: alarm_priority 'urgent' is not low, medium, high or critical; the "
           "default is used";
    QTest::newRow("comm count negative")
        << QByteArray("comm_alarm_after=-3\n") << "0 0 0 high 3"
        << "node_info1: comm_alarm_after '-3' is not a count of 0 or more; the default "
           "is used";
}

void AlarmKeysTest::keys()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, read);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[form]\ncaption=C\n[node_info1]\nnode_name=A\n" + lines);
    file.close();
    QStringList problems;
    const NodeAlarmKeys keys = ReadAlarmKeys(IniFile(path), QStringLiteral("node_info1"), problems);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(keys.rules.onDelayMs)
                 .arg(keys.rules.offDelayMs)
                 .arg(keys.rules.deadband)
                 .arg(PriorityName(keys.rules.priority))
                 .arg(keys.commAlarmAfter),
             read);
    QCOMPARE(problems.join(QLatin1Char('|')), problem);
}

QTEST_APPLESS_MAIN(AlarmKeysTest)
#include "AlarmKeys_test.moc"
