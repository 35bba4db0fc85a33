/*
 * Turns the station's alarm transitions into desktop notices. Start creates the notice service and
 * connects the signals; from then on Transitions lets DecideNotice choose between showing, closing
 * and doing nothing. The set shown_ supplies the one fact the alarm's state lacks: whether a
 * notice was already put up.
 */
#include "window/AlarmNoticeFeed.h"

#include "alarms/AlarmNotice.h"
#include "alarms/AlarmText.h"
#include "polling/LogColours.h"
#include "station/Station.h"

AlarmNoticeFeed::AlarmNoticeFeed(Station& station, QObject* parent) : QObject(parent), station_(station) {}

void AlarmNoticeFeed::Start()
{
    // A second Start would otherwise replace the service and connect the transitions twice.
    if (notices_)
        return;
    notices_ = std::make_unique<DesktopNotices>();
    connect(notices_.get(), &DesktopNotices::Activated, this, &AlarmNoticeFeed::ListRequested);
    connect(notices_.get(), &DesktopNotices::Unavailable, this, [this](const QString& reason) {
        station_.Log().Entry(station_.clock.Stamp(StampForm::Failed), QStringLiteral("Desktop notices off: ") + reason,
                             LogColour::Maroon);
    });
    // Connected last, so Transitions can rely on notices_ being set.
    connect(&station_, &Station::AlarmTransitions, this, &AlarmNoticeFeed::Transitions);
}

void AlarmNoticeFeed::Transitions(const QString& section, bool communication,
                                  const std::vector<AlarmTransition>& made)
{
    const Station::NodeAlarms* alarms = station_.Alarms(section);
    if (!alarms || made.empty())
        return;
    const AlarmState& state = communication ? alarms->communication : alarms->value;
    const AlarmPriority priority = alarms->keys.rules.priority;
    const QString key = NoticeKey(section, communication);
    const NoticeStep step = DecideNotice(shown_.contains(key), priority, state, made);
    if (step.kind == NoticeStep::Close) {
        shown_.remove(key);
        notices_->Close(key);
    } else if (step.kind == NoticeStep::Show) {
        // A section without a valid node number is named by the section itself.
        const int node = int(station_.Sections().indexOf(section));
        const QString name = node >= 1 && node <= station_.NodeCount() ? station_.Nodes()[size_t(node)].node_name
                                                                        : section;
        // When several transitions come together, the last one words the notice; made is known not
        // to be empty here.
        const AlarmLine line = TransitionLine(name, communication, priority, made.back(), alarms->failingSince,
                                              alarms->failure);
        const NoticeText text = NoticeWords(line.text, state);
        shown_.insert(key);
        notices_->Show(key, text.summary, text.body, step.critical);
    }
}
