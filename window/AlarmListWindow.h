#pragma once
// "Alarms": the alarm list (window/AlarmListView) and the alarm journal
// (window/AlarmJournalView) as two tabs of one window, which the node list's menu and
// the main window's alarm button open. It takes the station and the dialogs, as a panel
// does, and never reaches into the main window.
#include <QWidget>

class AlarmJournalView;
class AlarmListView;
class Dialogs;
class QTabWidget;
class Station;

class AlarmListWindow : public QWidget {
    Q_OBJECT
public:
    AlarmListWindow(Station& station, Dialogs& dialogs, QWidget* parent = nullptr);

    QTabWidget* tabs;
    AlarmListView* list;
    AlarmJournalView* journal;
};
