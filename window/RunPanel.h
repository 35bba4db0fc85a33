#pragma once
// The run settings of "Local read": the node pause, the batch pause and the total run
// time, "Start" and "Stop". The station runs; the panel shows the run while it goes.
#include "station/Station.h"

#include <QGroupBox>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;

class RunPanel : public QGroupBox {
    Q_OBJECT
public:
    RunPanel(Station& station, Dialogs& dialogs, QWidget* parent);

    QLabel *nodePauseLabel, *batchPauseLabel, *runHoursLabel, *runHoursHint;
    QLineEdit *nodePauseEdit, *batchPauseEdit, *runHoursEdit;
    QPushButton *startButton, *stopButton;

    void StartClicked();
    void StopClicked();
    // The run keys the file sets are the fields' first values.
    void ShowRunKeys();
    // A press of the port's button: "Start" is enabled whether the port opens or not.
    void PortPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRunStarted();
    void ShowRunEnded();
    void ShowPortClosed();

    Station& station_;
    Dialogs& dialogs_;
};
