#pragma once
// One node's alarm, as supervisory systems keep it: the process condition (active or
// not) apart from its acknowledgement (unacknowledged or not) and its shelf, the states
// an operator sees derived from the three. A pure function of (alarm, event) gives the
// next alarm and the transitions it made, so that the station, the service and MQTT
// share one judgement and a table test covers every transition.
//
// Delays against chattering: a condition must hold for the on-delay before the alarm
// is raised, and be gone for the off-delay before it clears; a deadband keeps an analog
// alarm raised above its upper limit until the value falls below upper - deadband (and
// one raised below the lower limit until it rises above lower + deadband). With no
// delay and no deadband an alarm is raised and cleared at the read that makes it.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

enum class AlarmPriority { Low, Medium, High, Critical };

// "low", "medium", "high", "critical".
QString PriorityName(AlarmPriority priority);
std::optional<AlarmPriority> ParsePriority(const QString& text);

struct AlarmRules {
    qint64 onDelayMs = 0;
    qint64 offDelayMs = 0;
    double deadband = 0; // analog only; 0: none
    AlarmPriority priority = AlarmPriority::High;
};

// What the operator sees.
enum class AlarmPhase {
    Normal,
    ActiveUnacknowledged,
    ActiveAcknowledged,
    ClearedUnacknowledged, // back to normal before anyone acknowledged it
    Shelved,
};
QString PhaseName(AlarmPhase phase);

struct AlarmState {
    bool active = false;
    bool unacknowledged = false;
    bool shelved = false;
    qint64 shelvedUntil = 0;
    // The last condition judged, and since when it has differed from `active` (for the
    // delays); none while they agree.
    bool condition = false;
    std::optional<qint64> differsSince;
    // Raised above the upper limit (true) or below the lower one, for the deadband; the
    // side of the last judged value.
    bool raisedHigh = true;
    bool lastHigh = true;
    std::optional<double> value;
    std::optional<double> valueAtRaise;
    qint64 raisedAt = 0;
    qint64 clearedAt = 0;
    qint64 acknowledgedAt = 0;
    QString acknowledgedBy;
    // Raised how often since the last acknowledgement.
    int count = 0;
    // Restored from the history: shown as it was until a read judges it again.
    bool beforeRestart = false;

    AlarmPhase Phase() const;
};

enum class AlarmEventKind {
    Judged,      // a read without failure: its condition and value
    Acknowledge, // by `user`
    Shelve,      // until `until`
    Unshelve,
    Tick, // time passes: delays and shelves end
};

struct AlarmEvent {
    AlarmEventKind kind = AlarmEventKind::Tick;
    qint64 time = 0;
    bool condition = false;
    std::optional<double> value;
    // Judged: the value stands above the upper limit rather than below the lower one.
    bool high = true;
    QString user;
    qint64 until = 0;
};

enum class AlarmTransitionKind { Raised, Cleared, Acknowledged, Shelved, Unshelved };
QString TransitionName(AlarmTransitionKind kind);

struct AlarmTransition {
    AlarmTransitionKind kind;
    qint64 time = 0;
    std::optional<double> value;
    QString user;
    bool operator==(const AlarmTransition&) const = default;
};

// The alarm after `event`, and what changed, in order.
std::vector<AlarmTransition> StepAlarm(AlarmState& alarm, const AlarmRules& rules, const AlarmEvent& event);

// The condition of an analog alarm with a deadband: the verdict of the read, kept active
// while the value has not passed back beyond the deadband on the side it was raised on.
bool AnalogCondition(bool verdictAlarm, double value, double lower, double upper, const AlarmState& alarm,
                     const AlarmRules& rules);

// The communication alarm's condition: `after` failed visits in a row (0: never).
// `failedInRow` counts them; a good read clears it.
bool CommunicationCondition(int& failedInRow, bool readFailed, int after);
