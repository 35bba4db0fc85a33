#pragma once
// The main window: the station's front end for an operator, a layout of panels. It makes
// a Station (station/Station.h), which owns the config, the line, the run, the readings
// and their consumers, and the dialogs object every panel shows its boxes through; each
// panel (window/*Panel.h) takes the station, connects to its signals and calls its
// operations. What one panel needs of another goes through the few connections the
// window makes. The window itself keeps only its own behaviour: its size and caption,
// the busy cursor, and its placement above all others while a node is in alarm. A fresh
// window is a fresh station.
#include "station/Station.h"
#include "upload/ServerUpload.h"
#include "window/AlarmPanel.h"
#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"
#include "window/ManualPanel.h"
#include "window/ModePanel.h"
#include "window/NodeEditorPanel.h"
#include "window/NodeListPanel.h"
#include "window/OutputPanel.h"
#include "window/PortPanel.h"
#include "window/RunPanel.h"
#include "window/ServerPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

struct NodeOutcome;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The station this window fronts: constructed before every panel.
    Station station;
    // The window's boxes and their seams; the clock's seams are read by the station.
    Dialogs dialogs{*this, station.Log()};

    // --- The panels, in the order of the window's tab chain ---
    NodeListPanel* nodeListPanel;
    NodeEditorPanel* nodeEditor;
    QLabel* versionLabel;
    PortPanel* portPanel;
    ModePanel* modePanel;
    RunPanel* runPanel;
    ManualPanel* manualPanel;
    ServerPanel* serverPanel;
    OutputPanel* outputPanel;
    // The alarm button and the alarm window, the notices and the sound.
    AlarmPanel* alarmPanel;

    // The window's consumer of readings, in its place of the station's list.
    void PlaceWindow(const NodeOutcome& outcome);
    // Puts the window into the topmost band or takes it out, in place.
    void SetTopmost(bool topmost);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreatePanels();
    void ConnectPanels();
    // The start-up: the ports listed, the station started in the current folder, the
    // editor blank, the run keys taken, and an unattended start if the file asks for it.
    void WindowShown();

    bool shown_ = false;
};
