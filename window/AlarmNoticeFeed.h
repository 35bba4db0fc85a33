#pragma once
// The desktop notices of the station's alarms (alarm_notices=1 in [form]): each alarm
// transition goes through DecideNotice and, when it says so, to DesktopNotices; a
// notice's default action asks for the alarm list. Where no notification service
// answers, one maroon log line says that notices are off, and nothing else changes.
#include "alarms/DesktopNotices.h"

#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

class Station;
struct AlarmTransition;

class AlarmNoticeFeed : public QObject {
    Q_OBJECT
public:
    AlarmNoticeFeed(Station& station, QObject* parent = nullptr);

    // Starts the notices: the session bus is reached only from here.
    void Start();
    // Null until Start.
    DesktopNotices* Notices() const { return notices_.get(); }

signals:
    // The operator chose a notice.
    void ListRequested();

private:
    void Transitions(const QString& section, bool communication, const std::vector<AlarmTransition>& made);

    Station& station_;
    std::unique_ptr<DesktopNotices> notices_;
    // The alarms whose notice is on the desktop.
    QSet<QString> shown_;
};
