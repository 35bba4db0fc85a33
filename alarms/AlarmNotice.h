#pragma once
// When an alarm's desktop notice is shown, replaced or closed: a new alarm of priority
// high or critical gets one; while it is shown each change of the alarm replaces it; it
// is closed when the alarm leaves the list or is shelved (a shelved alarm raises
// nothing). A pure function of the alarm after its transitions, so that a table test
// covers each case; DesktopNotices does the calls.
#include "alarms/AlarmState.h"

#include <QString>
#include <vector>

struct NoticeStep {
    enum Kind { None, Show, Close } kind = None;
    // Show: the urgency's choice.
    bool critical = false;
};

// `shown`: a notice of this alarm is on the desktop now.
NoticeStep DecideNotice(bool shown, AlarmPriority priority, const AlarmState& after,
                        const std::vector<AlarmTransition>& made);

// The notice's words: the last transition's line as the log gives it, and the state.
struct NoticeText {
    QString summary;
    QString body;
};
NoticeText NoticeWords(const QString& summaryLine, const AlarmState& after);

// The key a notice is kept under: the section, and "/communication" for its
// communication alarm.
QString NoticeKey(const QString& section, bool communication);
