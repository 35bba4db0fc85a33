#pragma once
// What the history keeps: node reads and the lines of the event log, each with the
// moment it happened as milliseconds since the epoch (UTC), so that a change of the
// clock's zone or summer time leaves the order of the rows alone.
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

// The verdicts of a read that are not an alarm description.
namespace Verdict {
inline const QString Normal = QStringLiteral("normal");
inline const QString Alarm = QStringLiteral("alarm");
inline const QString Failed = QStringLiteral("failed");
} // namespace Verdict

// One read of a node's register.
struct HistoryRead {
    qint64 time = 0;
    QString section; // the node's section in the config file
    QString nodeName;
    quint16 slave = 0;
    quint16 reg = 0;
    // The engineering value; empty for a failed read. A node without data type, scale or
    // offset has its register here, which the history keeps as the same integer as ever.
    std::optional<double> value;
    // Verdict::Normal (green line), Verdict::Alarm (red), Verdict::Failed, or the alarm
    // description of a read whose alarm data could not be judged (maroon).
    QString verdict;
    // Why a failed read failed, as the line told it ("no answer", "CRC error",
    // "exception 2 (illegal data address)", "wrong reply"); empty for a good read.
    QString reason;
    // The registers the value came from, as read; empty where they say no more than the
    // value (a plain 16-bit register), and for a failed read.
    std::vector<quint16> raw;
};

// One line the event log received.
struct HistoryLine {
    qint64 time = 0;
    QString text;
    QRgb colour = 0;
};

// One transition of a node's alarm, as the alarm journal keeps it.
struct HistoryAlarm {
    qint64 time = 0;
    QString section;
    QString name;
    bool communication = false; // the node's communication alarm, not its value's
    QString transition;         // raised, cleared, acknowledged, shelved, unshelved
    std::optional<double> value;
    QString priority; // low, medium, high, critical
    QString user;     // who acknowledged or shelved it; empty for the others
    bool operator==(const HistoryAlarm&) const = default;
};

// What a trend follows: a node's section with the device register it reads. Section
// names come back after a node is deleted and another added, and a node can be renamed,
// so the register keeps apart what the section alone would mix, and the name keeps
// nothing apart.
struct NodeKey {
    QString section;
    quint16 slave = 0;
    quint16 reg = 0;
};

// A read as the trend draws it.
enum class TrendKind : quint8 {
    Normal, // a good read without alarm
    Alarm,  // a good read in alarm
    Other,  // a good read whose alarm data could not be judged
    Failed, // no value: a gap in the line
};

struct TrendPoint {
    qint64 time = 0;
    double value = 0; // 0 for a failed read
    TrendKind kind = TrendKind::Normal;
    // For a failed read: the number of its reason in the list that came with the points
    // (0: none told).
    quint32 reason = 0;
    friend bool operator==(const TrendPoint&, const TrendPoint&) = default;
};

// How many reads a range holds, and how many of them failed.
struct ReadCounts {
    qint64 reads = 0;
    qint64 failed = 0;
    ReadCounts& operator+=(const ReadCounts& other)
    {
        reads += other.reads;
        failed += other.failed;
        return *this;
    }
    friend bool operator==(const ReadCounts&, const ReadCounts&) = default;
};

// A node's reads over a range as the trend draws them, with the reasons that its failed
// reads give by number; reasons[0] is the empty reason.
struct TrendReads {
    std::vector<TrendPoint> points;
    QStringList reasons{QString()};
    // Reduced to pixel columns: some column had more reads than it kept.
    bool reduced = false;
    // Every read in the range asked for and the failed ones among them, also those the
    // reduction left out (the nearest reads outside the range not counted).
    ReadCounts count;
};

// The value of a read as the plain 16-bit register it is for a node without data type,
// scale or offset: the value when it is a whole number 0..65535 and no raw registers came
// with it; empty otherwise.
inline std::optional<quint16> RegisterValue(const HistoryRead& read)
{
    if (!read.value || !read.raw.empty() || *read.value < 0 || *read.value > 65535
        || *read.value != double(qint64(*read.value)))
        return std::nullopt;
    return quint16(*read.value);
}

inline TrendKind KindOf(const HistoryRead& read)
{
    if (!read.value)
        return TrendKind::Failed;
    if (read.verdict == Verdict::Normal)
        return TrendKind::Normal;
    if (read.verdict == Verdict::Alarm)
        return TrendKind::Alarm;
    return TrendKind::Other;
}
