#pragma once
// What goes to the broker: topics and JSON payloads, built from a node reading. No
// network and no window, so that every text can be checked with a table.
#include "polling/Readings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// A text as a JSON string, quotes included: ", \ and control characters escaped, the
// rest as it is (the payload is UTF-8).
QString JsonString(const QString& text);

// A section name as one topic level: the characters MQTT gives a meaning to (+ # /), the
// escape character itself and the control characters a topic may not hold written as in
// URLs (%2B %23 %2F %25 %0A ...), so that two sections never share a topic.
QString TopicLevel(const QString& section);

// "2026-12-21T08:15:30.250+01:00": local time with milliseconds and the offset from UTC.
QString IsoTime(const QDateTime& time);

// "normal", "alarm", "failed", or, when the alarm data could not be judged, the alarm
// description as the log line gives it with its trailing blanks taken out.
QString VerdictText(const NodeReading& reading);

// <prefix>/<section>/reading: time, node, slave, register, function, value (null for a
// failed read), verdict, text (the log's message line). A node with value keys, or one
// of coils or discrete inputs: value is the engineering number, followed by unit and raw
// (its registers as read, or its bit; [] for a failed read).
QString ReadingTopic(const QString& prefix, const QString& section);
QByteArray ReadingJson(const NodeOutcome& outcome);

// <prefix>/<section>/alarm: time, state (raised, cleared, acknowledged or shelved), text,
// priority (low, medium, high, critical) and user (who acknowledged or shelved it).
QString AlarmTopic(const QString& prefix, const QString& section);
QByteArray AlarmJson(const QDateTime& time, const QString& state, const QString& text,
                     const QString& priority = QStringLiteral("high"), const QString& user = QString());
QByteArray AlarmJson(const QDateTime& time, bool raised, const QString& text);

// <prefix>/status: "online" or "offline".
QString StatusTopic(const QString& prefix);

// What a reading says of its node's alarm: in alarm, not in alarm, or nothing (the read
// failed or its alarm data could not be judged).
std::optional<bool> AlarmState(NodeVerdict verdict);
// Whether a reading changes the alarm state known so far (empty: none yet known). The
// first reading that says anything states it, so the retained alarm topic never keeps a
// state of an earlier run.
bool AlarmChanged(std::optional<bool> known, std::optional<bool> now);
