/*
 * Plans which neighbouring nodes share one read request, and reads the settings that limit this.
 * GroupFrom widens a range from its first span over the ones that follow and stops at the first
 * that does not fit, so a group is an unbroken run of the list.
 */
#include "polling/Coalesce.h"

#include "config/IniFile.h"

#include <QStringList>
#include <algorithm>

ReadGroup GroupFrom(const std::vector<NodeSpan>& spans, size_t first, const CoalesceSettings& settings)
{
    // at() throws when first is past the end, so an empty list is not a valid input.
    const NodeSpan& head = spans.at(first);
    ReadGroup group{head.slave, head.function, head.start, head.count, {head.node}};
    const bool registers = head.function == 3 || head.function == 4;
    if (!settings.on || !head.joins || !registers)
        return group;
    for (size_t k = first + 1; k < spans.size(); ++k) {
        const NodeSpan& span = spans[k];
        if (!span.joins || span.slave != head.slave || span.function != head.function)
            break;
        const int groupEnd = group.start + group.count; // one past the last register
        const int spanEnd = span.start + span.count;
        // For a group of registers 10 to 14, groupEnd is 15: a span starting at 18 lies 3 away,
        // one covering 4 and 5 lies 4 away.
        const int between = span.start >= groupEnd ? span.start - groupEnd
            : spanEnd <= group.start             ? group.start - spanEnd
                                                 : 0;
        const int start = std::min(group.start, span.start);
        // Taking the larger end keeps a span that lies inside the group from shrinking it.
        const int count = std::max(groupEnd, spanEnd) - start;
        if (between > settings.gap || count > settings.maxRegisters)
            break;
        group.start = start;
        group.count = count;
        group.nodes.push_back(span.node);
    }
    return group;
}

namespace {

// One whole-number key of [form] within [lowest, highest]; its default otherwise.
int ReadRangeKey(const IniFile& config, const char* key, int lowest, int highest, int fallback, QStringList& problems)
{
    const QString text = config.ReadString(QStringLiteral("form"), QString::fromLatin1(key), QString());
    // A missing key and an empty one look the same here, and neither is reported as a problem.
    if (text.isEmpty())
        return fallback;
    int value = 0;
    if (ParseProfileInteger(text, value) && value >= lowest && value <= highest)
        return value;
    problems << QStringLiteral("%1 '%2' is not %3 to %4; %5 is used")
                    .arg(QString::fromLatin1(key), text)
                    .arg(lowest)
                    .arg(highest)
                    .arg(fallback);
    return fallback;
}

} // namespace

CoalesceSettings ReadCoalesceSettings(const IniFile& config, QStringList& problems)
{
    CoalesceSettings settings;
    // Any text other than exactly "1" leaves coalescing off without a report, while the two limits
    // below are checked even then.
    settings.on = config.ReadString(QStringLiteral("form"), QStringLiteral("coalesce"), QString()) == QLatin1String("1");
    settings.gap = ReadRangeKey(config, "coalesce_gap", 0, 125, CoalesceSettings::DefaultGap, problems);
    settings.maxRegisters =
        ReadRangeKey(config, "max_registers", 1, 125, CoalesceSettings::DefaultMaxRegisters, problems);
    return settings;
}
