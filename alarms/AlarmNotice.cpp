/*
 * Decides what becomes of an alarm's notice from its state after a step and the transitions of
 * that step. The order of the tests matters: a shelved or unlisted alarm is dealt with before a
 * shown notice is replaced, and only then can a new one open.
 */
#include "alarms/AlarmNotice.h"

#include "alarms/AlarmList.h"

#include <algorithm>

NoticeStep DecideNotice(bool shown, AlarmPriority priority, const AlarmState& after,
                        const std::vector<AlarmTransition>& made)
{
    if (made.empty())
        return {};
    const bool critical = priority == AlarmPriority::Critical;
    if (!Listed(after) || after.shelved)
        return {shown ? NoticeStep::Close : NoticeStep::None, critical};
    if (shown)
        return {NoticeStep::Show, critical};
    const bool raised = std::any_of(made.cbegin(), made.cend(), [](const AlarmTransition& transition) {
        return transition.kind == AlarmTransitionKind::Raised;
    });
    // Raised alone is not enough: a shelf that ends can raise the alarm and the same step's read
    // clear it again. The priority test relies on the enum running from Low to Critical.
    if (raised && after.active && priority >= AlarmPriority::High)
        return {NoticeStep::Show, critical};
    return {};
}

NoticeText NoticeWords(const QString& summaryLine, const AlarmState& after)
{
    return {summaryLine, StateText(after)};
}

QString NoticeKey(const QString& section, bool communication)
{
    return communication ? section + QStringLiteral("/communication") : section;
}
