// The alarm of one node on a timeline of events: every transition of the states the
// operator sees, the on- and off-delays, the deadband, shelving and its end, the
// communication alarm's count, and an alarm restored after a restart.
#include "alarms/AlarmState.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// A timeline as text, one event a word, times in seconds:
//   J1@3:600  a read in alarm at 3 s with the value 600 (J0: without alarm; L: below the
//             lower limit rather than above the upper one, e.g. J1L@3:5)
//   A@4       acknowledged        S@5-20  shelved at 5 until 20
//   U@8       unshelved           T@9     time passes
std::vector<AlarmEvent> Timeline(const QString& text)
{
    // Events come out in the order of the words, and times are not sorted or checked, so a row has
    // to list them from early to late.
    std::vector<AlarmEvent> events;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        AlarmEvent event;
        // The word is cut at the '@': J1L@3:5 gives the head "J1L" and the tail "3:5". The head
        // needs at least one character, since at(0) below reads it unasked.
        const QString head = word.section(QLatin1Char('@'), 0, 0);
        const QString tail = word.section(QLatin1Char('@'), 1);
        // The time is what stands before the first '-' or ':', so "5-20" and "3:600" give 5000 and
        // 3000 ms. Fractions work too: 1.5 becomes 1500.
        event.time = qint64(tail.section(QRegularExpression(QStringLiteral("[-:]")), 0, 0).toDouble() * 1000);
        switch (head.at(0).toLatin1()) {
        case 'J':
            event.kind = AlarmEventKind::Judged;
            event.condition = head.at(1) == QLatin1Char('1');
            // Only a trailing L means the lower limit. A read without alarm carries high = true as
            // well unless the row says L.
            event.high = !head.endsWith(QLatin1Char('L'));
            // Without a ':' the value stays unset, which is not the same as a read of 0.
            if (tail.contains(QLatin1Char(':')))
                event.value = tail.section(QLatin1Char(':'), 1).toDouble();
            break;
        case 'A':
            event.kind = AlarmEventKind::Acknowledge;
            // A fixed name, so a test that checks who acknowledged has to build its event by hand.
            event.user = QStringLiteral("operator");
            break;
        case 'S':
            event.kind = AlarmEventKind::Shelve;
            // The end of the shelf is a point on the same timeline and not a duration: S@5-20
            // lasts 15 s.
            event.until = qint64(tail.section(QLatin1Char('-'), 1).toDouble() * 1000);
            break;
        case 'U': event.kind = AlarmEventKind::Unshelve; break;
        // T has no case of its own; any letter not listed above counts as time passing too.
        default: event.kind = AlarmEventKind::Tick; break;
        }
        events.push_back(event);
    }
    return events;
}

// "raised@0 cleared@5": the transitions, with their times in seconds.
QString Transitions(const std::vector<AlarmTransition>& transitions)
{
    QStringList words;
    for (const AlarmTransition& t : transitions)
        words.append(TransitionName(t.kind) + QLatin1Char('@') + QString::number(double(t.time) / 1000));
    // No transitions give an empty text, which is what rows expecting nothing compare with.
    return words.join(QLatin1Char(' '));
}

} // namespace

// Tests that need an alarm build their own, so none depends on what another left behind. The
// timeline and deadband tests feed events to StepAlarm one at a time and compare the transitions
// as one line of text, which shows a missing, extra or misplaced one at a glance.
class AlarmStateTest : public QObject {
    Q_OBJECT
private slots:
    void timeline_data();
    void timeline();
    void deadband_data();
    void deadband();
    void raisedKeepsWhatItWasRaisedWith();
    void communication_data();
    void communication();
    void restoredAfterARestart();
    void names();
};

// Each row gives the delays in seconds, the events, every transition expected in order, and then
// the phase and count after the last event. The columns are filled by position, so a new column
// has to be added to every row.
void AlarmStateTest::timeline_data()
{
    QTest::addColumn<int>("onDelay");
    QTest::addColumn<int>("offDelay");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("transitions");
    QTest::addColumn<QString>("phase");
    // Raisings since the last acknowledgement, as the rows below show: each raise adds one,
    // clearing takes none away, acknowledging sets it to 0.
    QTest::addColumn<int>("count");
    // No delay: raised and cleared at the read that makes it.
    QTest::newRow("raise") << 0 << 0 << "J0@0 J1@1"
                           << "raised@1"
                           << "active unacknowledged" << 1;
    // The count drops to 0 at the acknowledgement although the condition still holds.
    QTest::newRow("raise, acknowledge") << 0 << 0 << "J1@1 A@2"
                                        << "raised@1 acknowledged@2"
                                        << "active acknowledged" << 0;
    QTest::newRow("acknowledged, then cleared") << 0 << 0 << "J1@1 A@2 J0@3"
                                                << "raised@1 acknowledged@2 cleared@3"
                                                << "normal" << 0;
    // Clearing alone does not bring the alarm back to normal: the operator has not seen it yet, so
    // it stays until acknowledged.
    QTest::newRow("cleared before acknowledged") << 0 << 0 << "J1@1 J0@2"
                                                 << "raised@1 cleared@2"
                                                 << "cleared unacknowledged" << 1;
    QTest::newRow("acknowledging a cleared alarm ends it") << 0 << 0 << "J1@1 J0@2 A@3"
                                                           << "raised@1 cleared@2 acknowledged@3"
                                                           << "normal" << 0;
    // Raised at 1, 3 and 5 s with no acknowledgement between, hence 3. The two clearings are
    // reported but leave the count alone.
    QTest::newRow("raised again before acknowledged counts") << 0 << 0 << "J1@1 J0@2 J1@3 J0@4 J1@5"
                                                             << "raised@1 cleared@2 raised@3 cleared@4 raised@5"
                                                             << "active unacknowledged" << 3;
    // The second acknowledgement finds nothing open, so it must not be reported as a transition.
    QTest::newRow("acknowledging twice does nothing more") << 0 << 0 << "J1@1 A@2 A@3"
                                                           << "raised@1 acknowledged@2"
                                                           << "active acknowledged" << 0;
    QTest::newRow("acknowledging a normal alarm does nothing") << 0 << 0 << "J0@1 A@2"
                                                               << ""
                                                               << "normal" << 0;
    // A raise is the change into alarm. If each read in alarm raised, the count would be 3 here.
    QTest::newRow("reads in alarm raise once") << 0 << 0 << "J1@1 J1@2 J1@3"
                                               << "raised@1"
                                               << "active unacknowledged" << 1;
    // On-delay: the condition must hold that long, counted from its first read.
    QTest::newRow("on-delay not reached") << 5 << 0 << "J1@0 J1@3 J0@4"
                                          << ""
                                          << "normal" << 0;
    // At 3 s the condition has held for 3 s, at 5 s for exactly 5, which is enough: the bound is
    // inclusive.
    QTest::newRow("on-delay reached at a read") << 5 << 0 << "J1@0 J1@3 J1@5"
                                                << "raised@5"
                                                << "active unacknowledged" << 1;
    // A tick can raise without a new read. The transition carries the tick's time, 6, and not 5,
    // the moment the delay ran out.
    QTest::newRow("on-delay reached as time passes") << 5 << 0 << "J1@0 T@4 T@6"
                                                     << "raised@6"
                                                     << "active unacknowledged" << 1;
    // The normal read at 4 s throws the first 4 s away. Counting starts over at 5 s, so 9 s is one
    // second short and 10 s raises.
    QTest::newRow("on-delay starts again after a normal read") << 5 << 0 << "J1@0 J0@4 J1@5 J1@9 J1@10"
                                                               << "raised@10"
                                                               << "active unacknowledged" << 1;
    // Off-delay: it must be gone that long before the alarm clears.
    QTest::newRow("off-delay holds a chattering alarm") << 0 << 5 << "J1@0 J0@1 J1@2 J0@3 J1@4"
                                                        << "raised@0"
                                                        << "active unacknowledged" << 1;
    // Gone since 1 s, so 6 s is exactly 5 s later and clears. The bound is inclusive here as well.
    QTest::newRow("off-delay reached") << 0 << 5 << "J1@0 J0@1 J0@6"
                                       << "raised@0 cleared@6"
                                       << "cleared unacknowledged" << 1;
    // Shelved: not shown as active, raises nothing; at its end the value is judged again.
    QTest::newRow("shelved raises nothing") << 0 << 0 << "S@0-60 J1@1 J0@2 J1@3"
                                            << "shelved@0"
                                            << "shelved" << 0;
    // The tick comes at 61 s, but both transitions carry 60, the shelf's own end. One event makes
    // two transitions here, the unshelving first.
    QTest::newRow("shelf ends by itself, still in alarm") << 0 << 0 << "S@0-60 J1@1 T@61"
                                                          << "shelved@0 unshelved@60 raised@60"
                                                          << "active unacknowledged" << 1;
    // The normal read at 3 s is hidden by the shelf, so the clearing is reported only at 60 s. It
    // ends normal rather than cleared unacknowledged because it was acknowledged before shelving.
    QTest::newRow("shelf ends by itself, normal again") << 0 << 0 << "J1@0 A@1 S@2-60 J0@3 T@61"
                                                        << "raised@0 acknowledged@1 shelved@2 unshelved@60 cleared@60"
                                                        << "normal" << 0;
    // The planned end at 60 s no longer matters: the condition read at 1 s is judged at once, at 5
    // s.
    QTest::newRow("unshelved by hand") << 0 << 0 << "S@0-60 J1@1 U@5"
                                       << "shelved@0 unshelved@5 raised@5"
                                       << "active unacknowledged" << 1;
    // Shelving does not block an acknowledgement. The count goes to 0 while the phase stays
    // shelved.
    QTest::newRow("shelved alarm acknowledged") << 0 << 0 << "J1@0 S@1-60 A@2"
                                                << "raised@0 shelved@1 acknowledged@2"
                                                << "shelved" << 0;
    // The end, 5 s, lies before the event at 11 s, so no shelved transition is made and the alarm
    // stays visible.
    QTest::newRow("shelf in the past does nothing") << 0 << 0 << "J1@10 S@11-5"
                                                    << "raised@10"
                                                    << "active unacknowledged" << 1;
    // In alarm since 1 s, yet the delay starts at 10 s: 14 s is only 4 s later, 15 s raises.
    // Counted from the read, it would have raised as soon as the shelf ended.
    QTest::newRow("on-delay counts from the shelf's end") << 5 << 0 << "S@0-10 J1@1 T@11 T@14 T@15"
                                                          << "shelved@0 unshelved@10 raised@15"
                                                          << "active unacknowledged" << 1;
}

// One alarm is carried through all events of a row. Phase and count are compared only after the
// last event; what happened on the way shows in the transitions.
void AlarmStateTest::timeline()
{
    QFETCH(int, onDelay);
    QFETCH(int, offDelay);
    QFETCH(QString, events);
    QFETCH(QString, transitions);
    QFETCH(QString, phase);
    QFETCH(int, count);
    AlarmRules rules;
    // The rows use seconds to match the timeline; the rules take milliseconds.
    rules.onDelayMs = onDelay * 1000;
    rules.offDelayMs = offDelay * 1000;
    AlarmState alarm;
    std::vector<AlarmTransition> all;
    for (const AlarmEvent& event : Timeline(events)) {
        // StepAlarm changes the alarm in place and returns only what this one event caused:
        // nothing, one transition or several, as at a shelf's end.
        const std::vector<AlarmTransition> made = StepAlarm(alarm, rules, event);
        all.insert(all.end(), made.begin(), made.end());
    }
    QCOMPARE(Transitions(all), transitions);
    QCOMPARE(PhaseName(alarm.Phase()), phase);
    QCOMPARE(alarm.count, count);
}

// The digit after J is the verdict of the bare limits, and the test lets AnalogCondition correct
// it. That is why 495 is written J0, although the alarm has to stay active there.
void AlarmStateTest::deadband_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("transitions");
    // Limits 100..500, deadband 20: raised above 500 it clears only below 480; raised below
    // 100 only above 120.
    QTest::newRow("high, hovering at the limit") << "J1@0:510 J0@1:495 J1@2:505 J0@3:485"
                                                 << "raised@0";
    // 479 is below 500 - 20 = 480, so the normal verdict is let through.
    QTest::newRow("high, below the band") << "J1@0:510 J0@1:479"
                                          << "raised@0 cleared@1";
    // Exactly 480 still holds the alarm: it has to leave the band, not just reach its edge.
    QTest::newRow("high, at the band's edge stays") << "J1@0:510 J0@1:480"
                                                    << "raised@0";
    // 110 is inside the limits but not above 100 + 20 = 120. The second read has no L and
    // AnalogCondition is not given the event's side, so the side has to come from the alarm
    // itself.
    QTest::newRow("low, hovering") << "J1L@0:90 J0@1:110"
                                   << "raised@0";
    QTest::newRow("low, above the band") << "J1L@0:90 J0@1:121"
                                         << "raised@0 cleared@1";
}

// Runs both steps a read goes through: the limits' verdict is first widened by the deadband, then
// given to StepAlarm. No delays are set, so each change shows at the read that makes it.
void AlarmStateTest::deadband()
{
    QFETCH(QString, events);
    QFETCH(QString, transitions);
    AlarmRules rules;
    rules.deadband = 20;
    AlarmState alarm;
    std::vector<AlarmTransition> all;
    // Taken by copy because the condition is rewritten before the step.
    for (AlarmEvent event : Timeline(events)) {
        // This has to come before StepAlarm, since the deadband applies only while the alarm, as
        // the previous event left it, is active.
        event.condition = AnalogCondition(event.condition, event.value.value_or(0), 100, 500, alarm, rules);
        const std::vector<AlarmTransition> made = StepAlarm(alarm, rules, event);
        all.insert(all.end(), made.begin(), made.end());
    }
    QCOMPARE(Transitions(all), transitions);
    // Without a deadband the verdict alone decides.
    rules.deadband = 0;
    // Active by hand at 495: a deadband of 20 would hold it, as 495 is above 480. With 0 the
    // normal verdict must pass unchanged.
    AlarmState plain;
    plain.active = true;
    QVERIFY(!AnalogCondition(false, 495, 100, 500, plain, rules));
}

// The value and time of the raise stay fixed while later reads only move the current value, so
// both can be shown side by side.
void AlarmStateTest::raisedKeepsWhatItWasRaisedWith()
{
    AlarmRules rules;
    AlarmState alarm;
    StepAlarm(alarm, rules, Timeline(QStringLiteral("J1@1:600")).front());
    // Still in alarm, so there is no transition, but the alarm takes 650 as its current value.
    std::vector<AlarmTransition> made = StepAlarm(alarm, rules, Timeline(QStringLiteral("J1@2:650")).front());
    QVERIFY(made.empty());
    QCOMPARE(alarm.valueAtRaise, std::optional<double>(600));
    QCOMPARE(alarm.value, std::optional<double>(650));
    QCOMPARE(alarm.raisedAt, 1000);
    // Built by hand to give a name of its own. The values follow the order of AlarmEvent's fields,
    // so reordering those changes what this line means.
    made = StepAlarm(alarm, rules, {AlarmEventKind::Acknowledge, 3000, false, {}, true, QStringLiteral("anna"), 0});
    QCOMPARE(made.size(), size_t(1));
    QCOMPARE(made.front().user, QStringLiteral("anna"));
    QCOMPARE(alarm.acknowledgedBy, QStringLiteral("anna"));
    QCOMPARE(alarm.acknowledgedAt, 3000);
}

// One letter in "reads" matches one digit in "conditions", so both texts of a row have the same
// length.
void AlarmStateTest::communication_data()
{
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("reads"); // F failed, G good
    QTest::addColumn<QString>("conditions");
    // The third failure in a row sets the condition and the fourth keeps it. The good read ends it
    // and resets the count, so the last F is only the first of three again.
    QTest::newRow("after 3") << 3 << "FFFFGF"
                             << "001100";
    // Each failure counts at once, and each good read ends it.
    QTest::newRow("after 1") << 1 << "FGF"
                             << "101";
    // 0 switches this alarm off rather than meaning "at once".
    QTest::newRow("never") << 0 << "FFFFF"
                           << "00000";
}

void AlarmStateTest::communication()
{
    QFETCH(int, after);
    QFETCH(QString, reads);
    QFETCH(QString, conditions);
    // The count lives with the caller and has to be the same variable for all reads of a row;
    // CommunicationCondition keeps no memory of its own.
    int failedInRow = 0;
    QString got;
    for (const QChar read : reads)
        got += CommunicationCondition(failedInRow, read == QLatin1Char('F'), after) ? '1' : '0';
    QCOMPARE(got, conditions);
}

void AlarmStateTest::restoredAfterARestart()
{
    // Active and unacknowledged when the station stopped: shown so until a read judges it.
    AlarmRules rules;
    AlarmState alarm;
    // The flags are set directly, as after loading, so no raise is reported for an alarm that was
    // already known before the stop.
    alarm.active = true;
    alarm.unacknowledged = true;
    alarm.condition = true;
    alarm.beforeRestart = true;
    QCOMPARE(alarm.Phase(), AlarmPhase::ActiveUnacknowledged);
    // A tick brings no new reading, so it may neither clear the alarm nor take away the mark that
    // it is from before the restart.
    QVERIFY(StepAlarm(alarm, rules, Timeline(QStringLiteral("T@5")).front()).empty());
    QVERIFY(alarm.beforeRestart);
    // The first real read settles it: the clearing is reported, the mark goes, and the open
    // acknowledgement survives the restart.
    const std::vector<AlarmTransition> made = StepAlarm(alarm, rules, Timeline(QStringLiteral("J0@6")).front());
    QCOMPARE(Transitions(made), QStringLiteral("cleared@6"));
    QVERIFY(!alarm.beforeRestart);
    QCOMPARE(alarm.Phase(), AlarmPhase::ClearedUnacknowledged);
}

void AlarmStateTest::names()
{
    // Name and parser have to agree for each priority, or one written out by name could not be
    // read back.
    for (AlarmPriority priority :
         {AlarmPriority::Low, AlarmPriority::Medium, AlarmPriority::High, AlarmPriority::Critical})
        QCOMPARE(ParsePriority(PriorityName(priority)), std::optional<AlarmPriority>(priority));
    // Spaces around the word and a capital letter are accepted.
    QCOMPARE(ParsePriority(QStringLiteral(" Critical ")), std::optional<AlarmPriority>(AlarmPriority::Critical));
    // An unknown word gives no priority at all instead of a silent default, so the caller can tell
    // the two apart.
    QVERIFY(!ParsePriority(QStringLiteral("urgent")));
    QVERIFY(!ParsePriority(QString()));
}

// No application object is made: nothing here needs an event loop, as time comes only from the
// events.
QTEST_APPLESS_MAIN(AlarmStateTest)
#include "AlarmState_test.moc"
