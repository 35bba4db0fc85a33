/*
 * Words one transition as a log line with its colour, choosing by kind and then by value or
 * communication alarm. Only Raised and Cleared have separate sentences for communication; the
 * other kinds swap the leading word. `failingSince` and `failure` are used for a raised
 * communication alarm alone.
 */
#include "alarms/AlarmText.h"

namespace {

const QColor Black(0x00, 0x00, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);

QString Value(const std::optional<double>& value)
{
    // Twelve significant digits without trailing zeros: 600.0 gives " at 600". The leading space
    // belongs to the text, so a missing value leaves no gap in the sentence.
    return value ? QStringLiteral(" at %1").arg(*value, 0, 'g', 12) : QString();
}

} // namespace

AlarmLine TransitionLine(const QString& node, bool communication, AlarmPriority priority,
                         const AlarmTransition& transition, const QDateTime& failingSince, const QString& failure)
{
    const QString by = transition.user.isEmpty() ? QString() : QStringLiteral(" by ") + transition.user;
    const QString what = communication ? QStringLiteral("Communication") : QStringLiteral("Alarm");
    switch (transition.kind) {
    case AlarmTransitionKind::Raised:
        // The texts go into a single arg call, which fills the places in one pass, so a node name
        // that contains "%2" is not filled in itself.
        if (communication)
            return {QStringLiteral("Communication lost: %1 (%2): no answer since %3 (%4)")
                        .arg(node, PriorityName(priority), failingSince.time().toString(QStringLiteral("hh:mm:ss")),
                             failure),
                    Maroon};
        return {QStringLiteral("Alarm raised: %1 (%2)%3").arg(node, PriorityName(priority), Value(transition.value)),
                Red};
    case AlarmTransitionKind::Cleared:
        if (communication)
            return {QStringLiteral("Communication back: %1").arg(node), Black};
        return {QStringLiteral("Alarm cleared: %1%2").arg(node, Value(transition.value)), Black};
    case AlarmTransitionKind::Acknowledged: return {QStringLiteral("%1 acknowledged: %2%3").arg(what, node, by), Black};
    case AlarmTransitionKind::Shelved: return {QStringLiteral("%1 shelved: %2%3").arg(what, node, by), Black};
    case AlarmTransitionKind::Unshelved: return {QStringLiteral("%1 unshelved: %2").arg(what, node), Black};
    }
    return {QString(), Black};
}
