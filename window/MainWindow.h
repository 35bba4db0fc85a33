#pragma once
// The main window: the station's front end for an operator. It holds every control and
// a Station (station/Station.h), which owns the config, the line, the run, the readings
// and their consumers; the window's handlers turn the operator's steps into the
// station's operations and show what the station tells and signals. A fresh window is a
// fresh station. The handlers live beside it in window/, a few files for each group of
// controls: start-up and modes, config loading, node list and editor, serial port, the
// run, manual access, upload, history and trends, statistics.
#include "config/IniFile.h"
#include "config/NodeRecord.h"
#include "link/LinkStatistics.h"
#include "polling/Stamp.h"
#include "station/Station.h"
#include "upload/ServerUpload.h"
#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"
#include "window/ManualPanel.h"
#include "window/ModePanel.h"
#include "window/NodeEditorPanel.h"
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
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <memory>

class NodeListBox;
class SerialReceiver;
class LogView;
class HistoryStore;
class NodeListMenu;
struct NodeReading;
class ServerLink;
class StatisticsWindow;
struct StatisticsNode;
class MqttPublisher;
struct NodeOutcome;
class RunTimer;
class LineThread;
struct BlockRequest;
struct LineResult;
class Readings;
struct NodeOutcome;
class QKeyEvent;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- Controls, named for what they are ---
    PortPanel* portPanel;
    ModePanel* modePanel;
    RunPanel* runPanel;
    ManualPanel* manualPanel;
    ServerPanel* serverPanel;
    NodeEditorPanel* nodeEditor;
    QGroupBox* nodeListPanel;
    OutputPanel* outputPanel;

    // Command List
    NodeListBox* nodeList;
    QPushButton *selectFileButton, *addButton, *updateButton, *deleteButton;
    QLabel* versionLabel;

    // The station this window fronts: constructed before every control.
    Station station;
    // The window's boxes and their seams; the clock's seams are read by the station.
    Dialogs dialogs{*this, station.Log()};

    // The run's tick, node pause, batch pause and total run time, and the daily clear:
    // the station's timers.
    QTimer* runTick;
    RunTimer *nodePause, *batchPause, *runTime;
    QTimer* dailyClear;
    SerialReceiver* receiver;

    // --- What only the window keeps ---
    quint16 SelectedNode = 0;

    // --- Start-up and modes (StartUp.cpp, Modes.cpp) ---
    void WindowCreated();
    void WindowShown();
    static QString CurrentDirectory();

    // --- Config loading (LoadConfig.cpp, SelectFile.cpp) ---
    // Loads the config file at `path` into the station and shows it: the caption, the
    // line settings, the server, the node list.
    void LoadConfig(const QString& path);
    // Shows what the station loaded.
    void ShowLoadedConfig();
    void SelectFileClicked();

    // --- Node list and view (NodeList.cpp, NodeView.cpp) ---
    void NodeListClicked();
    void NodeListCheckClicked();

    // --- Node list buttons (NodeEditor.cpp) ---
    void UpdateClicked();
    void DeleteClicked();

    // --- Event log (EventLog.cpp, DailyClear.cpp) ---
    // The station's log, which this window's log view shows (station/EventLog.h).
    void LogPlain(const QString& line) { station.Log().Plain(line); }
    void LogEntry(const QString& stamp, const QString& message, const QColor& colour)
    {
        station.Log().Entry(stamp, message, colour);
    }
    void LogReason(const QString& reason) { station.Log().Reason(reason); }
    QString Stamp(StampForm form) const { return station.clock.Stamp(form); }

    // --- The run (Scheduler.cpp, ReadNode.cpp) ---
    // The window's consumer of readings, in its place of the station's list.
    void PlaceWindow(const NodeOutcome& outcome);
    // Puts the window into the topmost band or takes it out, in place.
    void SetTopmost(bool topmost);

    // --- Trend (StationHistory.cpp) ---
    // "Trend…" on the node list.
    NodeListMenu* nodeListMenu = nullptr;
    void ConnectHistoryHandlers();
    // Opens the trend of node list item `item`.
    void OpenTrend(int item);

    // --- Statistics of the line's requests (StationStatistics.cpp) ---
    QPointer<StatisticsWindow> statisticsWindow;
    void ConnectStatisticsHandlers();
    // The node list as the statistics name it.
    std::vector<StatisticsNode> StatisticsNodes() const;
    // "Statistics…" on the node list: one window, whichever node was clicked.
    void OpenStatistics();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // Connects a signal to a handler under the top-level error handler.
    template <typename Sender, typename Signal>
    void Bind(Sender* sender, Signal signal, void (MainWindow::*handler)());

    bool shown_ = false;
};

template <typename Sender, typename Signal>
void MainWindow::Bind(Sender* sender, Signal signal, void (MainWindow::*handler)())
{
    connect(sender, signal, this, [this, handler] { dialogs.Guard([this, handler] { (this->*handler)(); }); });
}
