#pragma once
// Counters of the line's requests, per node, for manual access and for the line as a
// whole (every request sent once, however many nodes it served): how many requests,
// how many good, the failures by reason, the response times of good reads and the last
// failure. They answer why reads fail and whether a device slows down, without a line
// analyser. Nodes are kept by section name, so a reload of the node list keeps the
// counts of the nodes that stay; the station's thread owns them (no lock).
#include "config/LineSettings.h" // the response time-out, its default and its key
#include "link/ModbusLine.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct LinkCounters {
    quint64 requests = 0;
    quint64 good = 0;
    quint64 noAnswer = 0;
    quint64 crcError = 0;
    quint64 exception = 0;
    quint64 wrongReply = 0;
    // Failures the columns above do not name (line not open, an error the line does
    // not know); counted in requests, told by the last failure.
    quint64 other = 0;
    // Response times of good reads, in µs.
    quint64 timed = 0;
    qint64 lastUs = 0, minUs = 0, maxUs = 0;
    double sumUs = 0;
    QDateTime lastFailureTime;
    QString lastFailure;

    bool HasTimes() const { return timed > 0; }
    double MeanUs() const { return timed ? sumUs / double(timed) : 0; }
};

class LinkStatistics {
public:
    // The row of block reads and writes.
    static QString ManualRow() { return QStringLiteral("Manual access"); }
    // The row of every request on the line, shown last while reads are coalesced: one
    // request that served several nodes counts once here and once in each node's row.
    static QString LineRow() { return QStringLiteral("Line (requests sent)"); }

    // The requests of one node visit (its own register and the rule registers: all
    // are reads). `failure`: why the visit's read failed (NodeOutcome::FailureReason),
    // which is the last failure also when every request went well ("not a number").
    void CountNode(const QString& section, const std::vector<RequestOutcome>& requests, const QDateTime& when,
                   const QString& failure = {});
    // The requests one job of the run really sent (a visit, or one coalesced read with
    // its fall-back), each once, into the line's row alone.
    void CountSent(const std::vector<RequestOutcome>& requests, const QDateTime& when);
    // The requests of a block read (reads: true) or of a write; the line's row counts
    // them too.
    void CountManual(const std::vector<RequestOutcome>& requests, bool reads, const QDateTime& when);
    // Every counter, time and last failure cleared.
    void Reset();
    // After the node list was loaded again: the counters of sections no longer in the
    // list go; a section that comes back later starts again.
    void Keep(const QStringList& sections);

    // The counters of a node's section; zero counters when it has none yet.
    const LinkCounters& Node(const QString& section) const;
    const LinkCounters& Manual() const { return manual_; }
    const LinkCounters& Line() const { return line_; }
    // Whether a view shows the line's row (the station shows it while it coalesces).
    void ShowLine(bool shown);
    bool LineShown() const { return lineShown_; }
    // Grows with every change, so that a view knows when to redraw.
    quint64 Revision() const { return revision_; }

private:
    void Count(LinkCounters& counters, const std::vector<RequestOutcome>& requests, bool reads, const QDateTime& when);

    QHash<QString, LinkCounters> nodes_;
    LinkCounters manual_;
    LinkCounters line_;
    bool lineShown_ = false;
    quint64 revision_ = 0;
};

