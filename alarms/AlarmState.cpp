/*
 * Advances one alarm by one event and returns the transitions made, in order. StepAlarm first ends
 * a shelf that has run out, then applies the event; Settle is the gate through which reads, ticks
 * and ended shelves raise or clear the alarm. Time comes in with the events and no clock is read,
 * so a delay that has run out takes effect only when a later event reaches Settle.
 */
#include "alarms/AlarmState.h"

namespace {

struct PriorityText {
    AlarmPriority priority;
    const char* name;
};
// PriorityName and ParsePriority both search this table. A priority without a row here would have
// an empty name and its text would be refused.
constexpr PriorityText Priorities[] = {
    {AlarmPriority::Low, "low"},
    {AlarmPriority::Medium, "medium"},
    {AlarmPriority::High, "high"},
    {AlarmPriority::Critical, "critical"},
};

void Raise(AlarmState& alarm, qint64 time, std::vector<AlarmTransition>& out)
{
    alarm.active = true;
    alarm.unacknowledged = true;
    alarm.raisedAt = time;
    // Frozen at the raise, because lastHigh follows each later read while AnalogCondition needs
    // the side the alarm was raised on.
    alarm.raisedHigh = alarm.lastHigh;
    alarm.valueAtRaise = alarm.value;
    // Clearing does not reset the count, so an alarm raised, cleared and raised again without
    // acknowledgement holds 2.
    ++alarm.count;
    out.push_back({AlarmTransitionKind::Raised, time, alarm.value, {}});
}

void Clear(AlarmState& alarm, qint64 time, std::vector<AlarmTransition>& out)
{
    // The unacknowledged flag is left alone: an alarm that nobody acknowledged stays in the list
    // after it clears.
    alarm.active = false;
    alarm.clearedAt = time;
    out.push_back({AlarmTransitionKind::Cleared, time, alarm.value, {}});
}

// Applies the last condition once it has differed from the alarm long enough.
void Settle(AlarmState& alarm, const AlarmRules& rules, qint64 time, std::vector<AlarmTransition>& out)
{
    // StepAlarm still records conditions and values during a shelf, but they raise and clear
    // nothing until EndShelf.
    if (alarm.shelved)
        return;
    if (alarm.condition == alarm.active) {
        alarm.differsSince.reset();
        return;
    }
    // The wait starts at the first event that sees the difference. With an on-delay of 5000 ms and
    // a condition first seen at 10000, a tick at 14999 returns below and one at 15000 raises the
    // alarm. A delay of 0 passes at once.
    if (!alarm.differsSince)
        alarm.differsSince = time;
    const qint64 delay = alarm.condition ? rules.onDelayMs : rules.offDelayMs;
    if (time - *alarm.differsSince < delay)
        return;
    alarm.differsSince.reset();
    if (alarm.condition)
        Raise(alarm, time, out);
    else
        Clear(alarm, time, out);
}

void EndShelf(AlarmState& alarm, const AlarmRules& rules, qint64 time, std::vector<AlarmTransition>& out)
{
    // The flag must fall before Settle is called, which does nothing for a shelved alarm.
    // Unshelved is recorded first, so that a raise or clear it leads to follows it in the list.
    alarm.shelved = false;
    out.push_back({AlarmTransitionKind::Unshelved, time, alarm.value, {}});
    // The current value is judged again, its delay counted from now.
    alarm.differsSince.reset();
    Settle(alarm, rules, time, out);
}

} // namespace

QString PriorityName(AlarmPriority priority)
{
    for (const PriorityText& text : Priorities) {
        if (text.priority == priority)
            return QString::fromLatin1(text.name);
    }
    return QString();
}

std::optional<AlarmPriority> ParsePriority(const QString& text)
{
    for (const PriorityText& known : Priorities) {
        if (text.trimmed().compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return known.priority;
    }
    return std::nullopt;
}

QString PhaseName(AlarmPhase phase)
{
    switch (phase) {
    case AlarmPhase::Normal: return QStringLiteral("normal");
    case AlarmPhase::ActiveUnacknowledged: return QStringLiteral("active unacknowledged");
    case AlarmPhase::ActiveAcknowledged: return QStringLiteral("active acknowledged");
    case AlarmPhase::ClearedUnacknowledged: return QStringLiteral("cleared unacknowledged");
    case AlarmPhase::Shelved: return QStringLiteral("shelved");
    }
    return QString();
}

QString TransitionName(AlarmTransitionKind kind)
{
    switch (kind) {
    case AlarmTransitionKind::Raised: return QStringLiteral("raised");
    case AlarmTransitionKind::Cleared: return QStringLiteral("cleared");
    case AlarmTransitionKind::Acknowledged: return QStringLiteral("acknowledged");
    case AlarmTransitionKind::Shelved: return QStringLiteral("shelved");
    case AlarmTransitionKind::Unshelved: return QStringLiteral("unshelved");
    }
    return QString();
}

AlarmPhase AlarmState::Phase() const
{
    // The shelf hides the other two flags without changing them; they decide the phase again once
    // it ends.
    if (shelved)
        return AlarmPhase::Shelved;
    if (active)
        return unacknowledged ? AlarmPhase::ActiveUnacknowledged : AlarmPhase::ActiveAcknowledged;
    return unacknowledged ? AlarmPhase::ClearedUnacknowledged : AlarmPhase::Normal;
}

// An expired shelf ends at shelvedUntil, not at the event's time: if it ran to 10000 and the next
// tick comes at 12000, an on-delay of 1000 ms counts from 10000 and that tick raises the alarm. A
// Shelve event is exempt, so a new shelf replaces the old one with no Unshelved between them.
std::vector<AlarmTransition> StepAlarm(AlarmState& alarm, const AlarmRules& rules, const AlarmEvent& event)
{
    std::vector<AlarmTransition> out;
    // A shelf ends by itself at its time, whatever the event.
    if (alarm.shelved && event.time >= alarm.shelvedUntil && event.kind != AlarmEventKind::Shelve)
        EndShelf(alarm, rules, alarm.shelvedUntil, out);
    switch (event.kind) {
    case AlarmEventKind::Judged:
        alarm.beforeRestart = false;
        alarm.value = event.value;
        alarm.lastHigh = event.high;
        // A changed condition loses the time gathered so far: with an on-delay of 5000 ms, 4000 ms
        // in alarm followed by one normal read count for nothing later.
        if (alarm.condition != event.condition)
            alarm.differsSince.reset();
        alarm.condition = event.condition;
        Settle(alarm, rules, event.time, out);
        break;
    case AlarmEventKind::Acknowledge:
        // A second acknowledgement makes no transition and leaves the first user and time in
        // place.
        if (alarm.unacknowledged) {
            alarm.unacknowledged = false;
            alarm.acknowledgedAt = event.time;
            alarm.acknowledgedBy = event.user;
            alarm.count = 0;
            out.push_back({AlarmTransitionKind::Acknowledged, event.time, alarm.value, event.user});
        }
        break;
    case AlarmEventKind::Shelve:
        if (event.until > event.time) {
            alarm.shelved = true;
            alarm.shelvedUntil = event.until;
            out.push_back({AlarmTransitionKind::Shelved, event.time, alarm.value, event.user});
        }
        break;
    case AlarmEventKind::Unshelve:
        if (alarm.shelved)
            EndShelf(alarm, rules, event.time, out);
        break;
    case AlarmEventKind::Tick: Settle(alarm, rules, event.time, out); break;
    }
    return out;
}

bool AnalogCondition(bool verdictAlarm, double value, double lower, double upper, const AlarmState& alarm,
                     const AlarmRules& rules)
{
    // The deadband can only prolong an alarm, not start one. With an upper limit of 500 and a
    // deadband of 10, an alarm raised high is held at 495 and still at 490, and released at 489.
    if (verdictAlarm || !alarm.active || rules.deadband <= 0)
        return verdictAlarm;
    // Back inside the limits, but not yet beyond the deadband on the side it was raised.
    return alarm.raisedHigh ? value >= upper - rules.deadband : value <= lower + rules.deadband;
}

bool CommunicationCondition(int& failedInRow, bool readFailed, int after)
{
    // The caller keeps the counter between visits. With `after` at 3, the third failure in a row
    // gives true, as do the failures after it, until one good read returns the counter to 0.
    failedInRow = readFailed ? failedInRow + 1 : 0;
    return after > 0 && failedInRow >= after;
}
