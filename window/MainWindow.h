#pragma once
// The main window. It holds every control of the station and the station's state, so
// that a fresh window is a fresh station. The handlers live beside it in window/, a
// few files for each subsystem: start-up and modes, config loading, node list and
// editor, serial port, polling, manual access, upload, history and trends, statistics,
// publishing.
#include "base/Seams.h"
#include "config/IniFile.h"
#include "config/NodeRecord.h"
#include "link/LinkStatistics.h"
#include "polling/Stamp.h"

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
    QGroupBox *portPanel, *manualPanel, *nodeListPanel, *runPanel, *nodeNamePanel, *acquisitionPanel, *alarmPanel,
        *outputPanel, *serverPanel, *modePanel;

    // Serial Port Setting
    QLabel *portLabel, *baudLabel, *dataBitsLabel, *parityLabel, *stopBitsLabel;
    QComboBox *portBox, *baudBox, *dataBitsBox, *parityBox, *stopBitsBox;
    QPushButton* openPortButton;
    // Modes
    QRadioButton *localReadButton, *uploadButton, *userReadButton;
    // Run settings
    QLabel *nodePauseLabel, *batchPauseLabel, *runHoursLabel, *runHoursHint;
    QLineEdit *nodePauseEdit, *batchPauseEdit, *runHoursEdit;
    QPushButton *startButton, *stopButton;
    // User-defined read
    QLabel *readSlaveLabel, *readFunctionLabel, *readStartLabel, *readQuantityLabel;
    QLineEdit *readSlaveEdit, *readStartEdit, *readQuantityEdit;
    QComboBox* readFunctionBox;
    QPushButton *blockReadButton, *writeButton;
    // Server
    QCheckBox* cloudServiceBox;
    QLabel *serverHostLabel, *serverPortLabel, *serverStatusLabel, *commandLabel;
    QLineEdit *serverHostEdit, *serverPortEdit, *commandEdit;
    QPushButton *connectButton, *sendButton, *disconnectButton;
    // Output area
    LogView* log;
    QListWidget* blockList;
    // Command List
    NodeListBox* nodeList;
    QPushButton *selectFileButton, *addButton, *updateButton, *deleteButton;
    // Node editor
    QLabel *nodeNameLabel, *nodeSlaveLabel, *nodeFunctionLabel, *nodeRegisterLabel;
    QLineEdit *nodeNameEdit, *nodeSlaveEdit, *nodeFunctionEdit, *nodeRegisterEdit;
    QRadioButton *customAlarmButton, *remoteAlarmButton;
    QLabel *dataTypeLabel, *noNcTypeLabel, *lowerLimitLabel, *upperLimitLabel, *dataTypeRegisterLabel,
        *noNcTypeRegisterLabel, *lowerLimitRegisterLabel, *upperLimitRegisterLabel;
    QComboBox *dataTypeBox, *noNcTypeBox;
    QLineEdit *lowerLimitEdit, *upperLimitEdit, *dataTypeRegisterEdit, *noNcTypeRegisterEdit, *lowerLimitRegisterEdit,
        *upperLimitRegisterEdit;
    QPushButton* saveButton;
    QLabel* versionLabel;

    QTimer* runTick;
    // The run's node pause, batch pause and total run time.
    RunTimer *nodePause, *batchPause, *runTime;
    QTimer *serverWatchdog, *dailyClear;
    SerialReceiver* receiver;

    // --- State ---
    QString ConfigPath;
    std::unique_ptr<IniFile> ConfigFile;
    QStringList SectionList;
    bool ConfigValid = false;
    NodeTableType NodeTable{};

    quint16 SelectedNode = 0;
    bool ModifyPending = false;
    bool AddPending = false;
    QString NewSectionName;

    bool PortOpen = false;
    int PortNumber = 0;

    bool Running = false;
    int CurrentNode = 0;
    bool NodeGate = false;
    bool BatchGate = false;

    std::array<quint16, 248> ReadValues{};

    Seams seams;

    // Colours of the alarm labels.
    static QColor ActiveLabelColor();
    static QColor InactiveLabelColor();

    // --- Dialogs, through the seams ---
    void ShowMessage(const QString& text);
    bool Confirm(const QString& title, const QString& text);
    QString ChooseFile(const OpenDialogRequest& request);

    // Runs a handler under the top-level error handler: a station error ends it and is
    // shown in a message box.
    void Guard(const std::function<void()>& handler);

    // --- Start-up and modes (StartUp.cpp, Modes.cpp) ---
    void WindowCreated();
    void WindowShown();
    void ListSerialPorts(QComboBox* target);
    static QString CurrentDirectory();
    void PortBoxKeyPress(QChar& Key);
    void LocalReadClicked();
    void UploadClicked();
    void UserReadClicked();

    // --- Config loading (LoadConfig.cpp, SelectFile.cpp) ---
    void LoadConfig();
    void SelectFileClicked();

    // --- Node list and view (NodeList.cpp, NodeView.cpp) ---
    void NodeListClicked();
    void NodeListCheckClicked();
    void ShowNode(quint16 index, bool editable);
    void UpdateAlarmControls();
    // Draws the eight alarm labels in the inactive colour.
    void GreyAlarmLabels();
    void CustomAlarmClicked();
    void RemoteAlarmClicked();
    void DataTypeChanged();
    void DataTypeBoxKeyPress(QChar& Key);
    void NoNcTypeBoxKeyPress(QChar& Key);

    // --- Node editor (NodeEditor.cpp, NodeValidation.cpp) ---
    void AddClicked();
    void UpdateClicked();
    void DeleteClicked();
    void SaveClicked();
    void AddNode();
    void ModifyNode(quint16 index);
    void NodeSlaveEditKeyPress(QChar& Key);
    void NodeFunctionEditKeyPress(QChar& Key);
    void NodeRegisterEditKeyPress(QChar& Key);
    void LowerLimitEditKeyPress(QChar& Key);
    void UpperLimitEditKeyPress(QChar& Key);
    void DataTypeRegisterEditKeyPress(QChar& Key);
    void NoNcTypeRegisterEditKeyPress(QChar& Key);
    void LowerLimitRegisterEditKeyPress(QChar& Key);
    void UpperLimitRegisterEditKeyPress(QChar& Key);

    // --- Serial port (SerialPortButton.cpp) ---
    void OpenPortClicked();
    // The line's own thread: every request runs there as a job, and each job's outcome
    // comes back to this thread (link/LineThread.h). Handlers post jobs, never wait.
    std::unique_ptr<LineThread> Line;
    // No job of the line is in flight or waiting to be applied.
    bool LineIdle() const;

    // --- Event log (EventLog.cpp, DailyClear.cpp) ---
    // One black line.
    void LogPlain(const QString& line);
    // A black stamp line, then the message line in its colour.
    void LogEntry(const QString& stamp, const QString& message, const QColor& colour);
    // Why something failed, as one maroon entry, after the box that told of it.
    void LogReason(const QString& reason);
    // A time stamp in one of its three forms, the date read before the time.
    QString Stamp(StampForm form) const;
    void DailyClearTick();

    // --- Node read and scheduler (ReadNode.cpp, Scheduler.cpp, EndRun.cpp) ---
    // Visits a node as one job of the line; its outcome goes through NodeReadings when
    // it comes back, then `then` runs.
    void ReadNode(int node);
    void VisitNode(int node, std::function<void()> then);
    // The one point where node readings go to their consumers, in the order connected:
    // the server upload, the event log, the history, the window's placement, then any
    // further consumer.
    Readings* NodeReadings = nullptr;
    void ConnectReadings();
    // The window's own consumers.
    void UploadReading(const NodeOutcome& outcome);
    void LogReading(const NodeOutcome& outcome);
    void PlaceWindow(const NodeOutcome& outcome);
    // The scheduler's steps after a visit, or after a tick that visited no node: the node
    // pause, the next node, the end of a batch.
    void AfterVisit();
    // Line jobs of the operator's actions in flight: "Open/Close serial port", mode
    // changes, "User-defined read"; a visit in flight; the run a visit belongs to.
    bool PortJob = false;
    int ModeJobs = 0;
    bool BlockReadJob = false;
    bool Visiting = false;
    bool MissedTick = false;
    int RunId = 0;
    // The busy cursor while an open, a close or a mode change waits for the line.
    int LineActions = 0;
    void LineAction(bool begin);
    // Puts the window into the topmost band or takes it out, in place.
    void SetTopmost(bool topmost);
    void StartClicked();
    void StopClicked();
    void EndRun();
    void RunTick();
    void NodePauseEnded();
    void BatchPauseEnded();
    void RunTimeEnded();
    void NodePauseEditKeyPress(QChar& Key);
    void BatchPauseEditKeyPress(QChar& Key);
    void RunHoursEditKeyPress(QChar& Key);

    // --- Block read and write dialog (BlockRead.cpp, ManualHandlers.cpp) ---
    // What the write dialog opens with: empty fields (WriteBlank 1) or the slave,
    // register and value given (0). The dialog stores a write's numbers back here.
    int WriteBlank = 0;
    int WriteSlave = 0;
    int WriteRegister = 0;
    int WriteValue = 0;
    void BlockReadClicked();
    // Lists what a block read gave, when its job has ended.
    void ListBlockRead(const BlockRequest& request, const LineResult& result);
    void WriteClicked();
    void BlockListDoubleClicked();
    void ReadSlaveEditKeyPress(QChar& Key);
    void ReadStartEditKeyPress(QChar& Key);
    void ReadQuantityEditKeyPress(QChar& Key);
    // Creates the write dialog, shows it modally (seams.modal when set) and destroys it
    // when it closes.
    void OpenWriteDialog();
    void ConnectManualHandlers();

    // --- Server upload (SetUpServerUpload.cpp, ServerConnect.cpp, Receiver.cpp, ...) ---
    ServerLink* serverLink = nullptr;
    // The last block received in the upload mode, whole, and its length.
    QByteArray RxBuffer;
    quint16 RxLength = 0;
    // Each received block waits 100 ms before it is logged and forwarded, one after
    // another in the order they came, on a timer rather than a sleep of the window.
    QTimer* ReceivePause = nullptr;
    std::deque<QByteArray> ReceivedBlocks;
    void ReceivePauseTimer();
    // The block whose pause has ended: logged, decoded, forwarded.
    void TakeBlock(const QByteArray& Buffer);
    // Takes every waiting block at once: before the link is dropped, as the blocks came
    // before the action that drops it.
    void TakeWaitingBlocks();
    // Creates the server link and connects the handlers of the server upload.
    void SetUpServerUpload();
    // Hands a polled value to the server upload, which decides itself whether to send.
    void UploadValue(int node, quint16 V);
    // The same for the record a visit carried.
    void UploadValue(const NodeRecord& record, quint16 V);
    void ConnectClicked();
    // The pause between Connect and the attempt; its tick starts the attempt.
    QTimer* ConnectPause = nullptr;
    void ConnectPauseTimer();
    void ServerLinkConnected();
    // The server or the network ended the link.
    void ServerLinkDisconnected();
    void ServerWatchdogFired();
    // The panel back to idle with "The connection to the server is not normal".
    void ServerLinkFailed();
    void DisconnectServer();
    void DisconnectClicked();
    void SerialDataReceived(const QByteArray& Buffer);
    void DecodeFrame();
    // "Cloud service" ticked and the link up: choosing "Local read" keeps the link, so
    // that the polled values reach the server.
    bool ServerLinkKept() const;
    // Puts the server status line on a panel: the server panel, or the run panel while
    // the link is kept.
    void ShowServerStatusIn(QGroupBox* panel);

    // --- Value and event history, trend (StationHistory.cpp) ---
    std::unique_ptr<HistoryStore> History;
    // Days of history kept: "history_days" of [form], read at start-up; 0 keeps all.
    int HistoryRetention = 0;
    // "Trend…" on the node list.
    NodeListMenu* nodeListMenu = nullptr;
    void ConnectHistoryHandlers();
    // Reads the retention and opens the history, at start-up.
    void StartHistory();
    // Opens history/history.sqlite under the working folder and deletes what is past
    // the retention. False after "History unavailable: <reason>" in the log.
    bool OpenHistory();
    void DeleteOldHistory();
    // The history's part of the daily clear: the retention, or a new attempt at a
    // history that was unavailable.
    void HistoryDailyClear();
    // Hands the rows of a tick or a block read over as one batch.
    void CommitHistory();
    void RecordRead(const NodeOutcome& outcome);
    void RecordLogLine(const QString& line, const QColor& colour);
    // The moment now, by the clock seam.
    QDateTime HistoryNow() const;
    // Opens the trend of node list item `item`.
    void OpenTrend(int item);

    // --- Statistics of the line's requests (StationStatistics.cpp) ---
    LinkStatistics Statistics;
    // The response time-out of every request, in ms: "response_timeout" of [form],
    // read at start-up.
    int ResponseTimeout = DefaultResponseTimeoutMs;
    QPointer<StatisticsWindow> statisticsWindow;
    void ConnectStatisticsHandlers();
    void StartStatistics();
    // The node list as the statistics name it.
    std::vector<StatisticsNode> StatisticsNodes() const;
    // "Statistics…" on the node list: one window, whichever node was clicked.
    void OpenStatistics();

    // --- Readings and alarms to an MQTT broker (StationPublish.cpp) ---
    // Made at start-up when [form] names a broker (mqtt_broker); null otherwise.
    std::unique_ptr<MqttPublisher> Publisher;
    // Reads the mqtt_* keys and starts connecting in the background.
    void StartPublishing();
    void PublishReading(const NodeOutcome& outcome);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // Connects a signal to a handler under the top-level error handler.
    template <typename Sender, typename Signal>
    void Bind(Sender* sender, Signal signal, void (MainWindow::*handler)());
    void AddKeyFilter(QWidget* widget, void (MainWindow::*handler)(QChar&));

    std::vector<std::pair<QObject*, void (MainWindow::*)(QChar&)>> keyFilters_;

    // The file whose nodes past the table the operator was told of.
    QString toldTooManyNodes_;
    bool shown_ = false;
};

// Key filters shared by the fields: digits and backspace pass, or nothing passes.
void DigitsOnly(QChar& Key);
void NoKeys(QChar& Key);
// The character a key press types, or a null character when it types none
// (navigation keys, shortcuts such as paste), which no key filter sees.
QChar TypedCharacter(const QKeyEvent& key);

template <typename Sender, typename Signal>
void MainWindow::Bind(Sender* sender, Signal signal, void (MainWindow::*handler)())
{
    connect(sender, signal, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
}

// Sets a drop-down's text: its item when the list has one, otherwise the text itself
// (line settings and the port come from the file unchecked).
void SetComboText(QComboBox* combo, const QString& text);
// Sets the colour a label's text is drawn in.
void SetTextColor(QWidget* widget, const QColor& color);
// Deselects a radio button of an exclusive group without running its handler.
void Deselect(QRadioButton* button);
