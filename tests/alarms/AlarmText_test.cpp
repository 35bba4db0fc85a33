// Each transition of a node's alarms in words, with its line's colour.
#include "alarms/AlarmText.h"

#include <QTest>

// Turns one transition per row into a line through TransitionLine and compares its text and
// colour. The rows in lines_data vary the kind of alarm, the transition, the value and the user;
// lines() keeps the node's name, the priority, the time and the error text fixed, so the expected
// texts rely on those constants. Changing one there means changing the rows here.
class AlarmTextTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
};

void AlarmTextTest::lines_data()
{
    QTest::addColumn<bool>("communication");
    // The enum travels as an int, which needs no metatype of its own, and is cast back in lines().
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    // Only the raised lines name the priority and have a colour other than black.
    const int raised = int(AlarmTransitionKind::Raised), cleared = int(AlarmTransitionKind::Cleared),
              acknowledged = int(AlarmTransitionKind::Acknowledged), shelved = int(AlarmTransitionKind::Shelved),
              unshelved = int(AlarmTransitionKind::Unshelved);
    QTest::newRow("raised") << false << raised << 600.0 << ""
                            << "Alarm raised: Boiler (critical) at 600"
                            << "#ff0000";
    // The fraction is kept, while 600.0 above is written without decimals.
    QTest::newRow("raised, a fraction") << false << raised << -20.5 << ""
                                        << "Alarm raised: Boiler (critical) at -20.5"
                                        << "#ff0000";
    QTest::newRow("cleared") << false << cleared << 300.0 << ""
                             << "Alarm cleared: Boiler at 300"
                             << "#000000";
    // The value is passed but left out: this line is about who acted.
    QTest::newRow("acknowledged") << false << acknowledged << 600.0 << "anna"
                                  << "Alarm acknowledged: Boiler by anna"
                                  << "#000000";
    QTest::newRow("shelved") << false << shelved << 600.0 << "anna"
                             << "Alarm shelved: Boiler by anna"
                             << "#000000";
    // With no user there is no "by" at the end.
    QTest::newRow("unshelved") << false << unshelved << 600.0 << ""
                               << "Alarm unshelved: Boiler"
                               << "#000000";
    // The value is ignored here; the time and the reason come from the last two arguments in
    // lines().
    QTest::newRow("communication lost") << true << raised << 0.0 << ""
                                        << "Communication lost: Boiler (critical): no answer since 14:02:10 (CRC "
                                           "error)"
                                        << "#800000";
    QTest::newRow("communication back") << true << cleared << 0.0 << ""
                                        << "Communication back: Boiler"
                                        << "#000000";
    QTest::newRow("communication acknowledged") << true << acknowledged << 0.0 << "anna"
                                                << "Communication acknowledged: Boiler by anna"
                                                << "#000000";
}

void AlarmTextTest::lines()
{
    QFETCH(bool, communication);
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(QString, user);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    // The transition's own time is 0 and appears in none of the texts.
    const AlarmTransition transition{AlarmTransitionKind(kind), 0, value, user};
    const AlarmLine line = TransitionLine(QStringLiteral("Boiler"), communication, AlarmPriority::Critical, transition,
                                          QDateTime(QDate(2026, 12, 21), QTime(14, 2, 10)),
                                          QStringLiteral("CRC error"));
    QCOMPARE(line.text, text);
    // QColor::name() gives lower-case #rrggbb, so the rows have to be written that way.
    QCOMPARE(line.colour.name(), colour);
}

QTEST_APPLESS_MAIN(AlarmTextTest)
#include "AlarmText_test.moc"
