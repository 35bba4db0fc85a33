/*
 * Tallies request outcomes per node section, for manual access and for the whole line. The
 * counting methods all end in Count, which sorts each outcome by its failure. CountNode leaves the
 * line's row alone, so a visit's requests reach it through CountSent, while CountManual feeds both
 * rows itself.
 */
#include "link/LinkStatistics.h"

#include "config/IniFile.h"

namespace {

const LinkCounters& Zero()
{
    // One shared object, so that Node can return a reference for an unknown section without adding
    // it.
    static const LinkCounters zero;
    return zero;
}

} // namespace

void LinkStatistics::CountNode(const QString& section, const std::vector<RequestOutcome>& requests,
                               const QDateTime& when, const QString& failure)
{
    // The first visit of a section creates its counters here, all zero.
    LinkCounters& counters = nodes_[section];
    Count(counters, requests, true, when);
    // After Count, so that the visit's reason replaces that of a single request; no counter moves.
    if (!failure.isEmpty()) {
        counters.lastFailureTime = when;
        counters.lastFailure = failure;
    }
}

void LinkStatistics::CountSent(const std::vector<RequestOutcome>& requests, const QDateTime& when)
{
    Count(line_, requests, true, when);
}

void LinkStatistics::CountManual(const std::vector<RequestOutcome>& requests, bool reads, const QDateTime& when)
{
    Count(manual_, requests, reads, when);
    Count(line_, requests, reads, when);
}

void LinkStatistics::ShowLine(bool shown)
{
    if (shown == lineShown_)
        return;
    lineShown_ = shown;
    ++revision_;
}

void LinkStatistics::Count(LinkCounters& c, const std::vector<RequestOutcome>& requests, bool reads,
                           const QDateTime& when)
{
    for (const RequestOutcome& request : requests) {
        ++c.requests;
        switch (request.failure) {
        case LineFailure::None:
            ++c.good;
            if (reads) {
                const qint64 us = request.elapsedUs;
                // The first timed read sets both bounds, as a minimum starting at 0 would stay
                // there. Reads of 900 and then 700 µs give minimum 700, maximum 900, sum 1600 and
                // mean 800.
                c.minUs = c.timed ? std::min(c.minUs, us) : us;
                c.maxUs = c.timed ? std::max(c.maxUs, us) : us;
                c.lastUs = us;
                c.sumUs += double(us);
                ++c.timed;
            }
            // Goes on to the next request, past the lines that note a failure.
            continue;
        case LineFailure::NoAnswer: ++c.noAnswer; break;
        case LineFailure::CrcError: ++c.crcError; break;
        case LineFailure::Exception: ++c.exception; break;
        case LineFailure::WrongReply: ++c.wrongReply; break;
        case LineFailure::NotOpen:
        case LineFailure::Other: ++c.other; break;
        }
        c.lastFailureTime = when;
        c.lastFailure = FailureText(request);
    }
    ++revision_;
}

void LinkStatistics::Reset()
{
    nodes_.clear();
    manual_ = LinkCounters();
    line_ = LinkCounters();
    // Counts on instead of returning to 0, so a view comparing revisions sees the reset.
    ++revision_;
}

void LinkStatistics::Keep(const QStringList& sections)
{
    // Steps forward only when the entry stays, since erase already returns the next one.
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (sections.contains(it.key()))
            ++it;
        else
            it = nodes_.erase(it);
    }
    ++revision_;
}

const LinkCounters& LinkStatistics::Node(const QString& section) const
{
    const auto found = nodes_.constFind(section);
    return found == nodes_.cend() ? Zero() : *found;
}
