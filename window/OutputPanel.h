#pragma once
// The output area: the event log and, in front of it in "User-defined read", the list
// of a block read's registers. The log shows the station's event log as it is written;
// both are cleared by the daily clear.
#include "station/Station.h"

#include <QGroupBox>
#include <QStringList>

class Dialogs;
class LogView;
class QListWidget;

class OutputPanel : public QGroupBox {
    Q_OBJECT
public:
    OutputPanel(Station& station, Dialogs& dialogs, QWidget* parent);

    LogView* log;
    QListWidget* blockList;

    // Lists the lines of a block read, when its job has ended.
    void ListBlockRead(const QStringList& lines);
    // A double-click on the list: the selected line is asked for.
    void BlockListDoubleClicked();

signals:
    // The line at `row` of the block-read list was double-clicked; -1 when none is
    // selected.
    void BlockLineChosen(int row);

private:
    void ShowMode(Station::Mode mode);
    void ClearViews();

    Dialogs& dialogs_;
};
