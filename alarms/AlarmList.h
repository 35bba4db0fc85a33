#pragma once
// What the alarm list shows of a node's alarm, as functions of its state: whether it has
// a row, whether it counts as waiting for the operator, its state, its rule and its
// values in words, where a shelf ends, and whether it sounds. The window's list and the
// main window's count call these and show what they say.
#include "alarms/AlarmState.h"
#include "config/NodeRecord.h"

#include <QDateTime>
#include <QString>
#include <QTime>

// A row for every alarm that is active, unacknowledged or shelved.
bool Listed(const AlarmState& alarm);
// Counted on the main window: unacknowledged and not shelved.
bool AwaitsOperator(const AlarmState& alarm);
// Sounds while it is critical, unacknowledged and not shelved.
bool Sounds(const AlarmState& alarm, AlarmPriority priority);

// "active unacknowledged", "shelved until 15:30:00", "... (before restart)".
QString StateText(const AlarmState& alarm);
// The rule a value alarm judges by ("outside 100 to 500", "NO alarm", "read remotely");
// a communication alarm's: "no answer since 14:02:10 (reason)".
QString RuleText(const NodeRecord& record);
QString CommunicationRuleText(const QDateTime& failingSince, const QString& failure);
// A value in the node's engineering form; empty when there is none.
QString ValueText(const NodeRecord& record, const std::optional<double>& value);
// A moment of the list ("2026-12-21 23:59:58"); empty for none (0).
QString MomentText(qint64 time);

// Shelve…: for a while, or until a time of day (today, or tomorrow when it has passed).
enum class ShelfChoice { Minutes15, Hour1, Hours8, UntilTime };
QDateTime ShelfEnd(ShelfChoice choice, const QDateTime& now, const QTime& until = {});
