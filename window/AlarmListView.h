#pragma once
// The alarm window's list: the rows of window/AlarmTableModel and the operator's steps on
// them: "Acknowledge" (the selected rows), "Acknowledge all" (every unacknowledged alarm,
// shelved ones included), "Shelve…" (15 min, 1 h, 8 h, or until a time of day) and
// "Unshelve". Each step goes to the station with the operating system's user name; the
// rows follow from the transitions it makes. Every step has a mnemonic, and the table
// and buttons are in the tab chain, so that no step needs the mouse.
#include "alarms/AlarmList.h"
#include "window/AlarmTableModel.h"

#include <QWidget>

class Dialogs;
class QMenu;
class QPushButton;
class QTableView;
class Station;

class AlarmListView : public QWidget {
    Q_OBJECT
public:
    AlarmListView(Station& station, Dialogs& dialogs, QWidget* parent = nullptr);

    AlarmTableModel* model;
    QTableView* table;
    QPushButton *acknowledgeButton, *acknowledgeAllButton, *shelveButton, *unshelveButton;
    QMenu* shelveMenu;

    void AcknowledgeSelected();
    void AcknowledgeAll();
    // Shelves the selected rows; UntilTime asks for the time in a dialog.
    void ShelveSelected(ShelfChoice choice);
    void UnshelveSelected();
    // The alarms of the selected rows.
    std::vector<AlarmRowKey> Selected() const;

private:
    // The time of day a shelf ends, asked in a dialog; none when cancelled.
    std::optional<QTime> AskShelfEnd();
    void UpdateButtons();

    Station& station_;
    Dialogs& dialogs_;
};
