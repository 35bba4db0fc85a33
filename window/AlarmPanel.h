#pragma once
// The main window's part of the alarms: the button that shows how many alarms wait for
// the operator (unacknowledged and not shelved) and opens the alarm window, the alarm
// window itself (one, above the main window like the station's other windows), and,
// when [form] asks for them at start-up, the desktop notices and the alarm sound.
#include "window/AlarmListWindow.h"
#include "window/AlarmNoticeFeed.h"
#include "window/AlarmSound.h"

#include <QObject>
#include <QPointer>

class Dialogs;
class QPushButton;
class Station;

class AlarmPanel : public QObject {
    Q_OBJECT
public:
    // The button goes on `window` (the main window), beside the version.
    AlarmPanel(Station& station, Dialogs& dialogs, QWidget* window);

    QPushButton* alarmButton;
    QPointer<AlarmListWindow> listWindow;
    AlarmNoticeFeed* notices;
    AlarmSound* sound;

    // Opens the alarm window, or raises it when it is open.
    void OpenList();
    // The alarms that wait for the operator.
    int Waiting() const;

private:
    void ShowCount();
    // At the first load of the start-up: the [form] keys of the notices and the sound.
    void ReadFormKeys();

    Station& station_;
    Dialogs& dialogs_;
    bool keysRead_ = false;
};
