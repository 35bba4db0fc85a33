#pragma once
// The main window. It holds every control of the station and the station's state, so
// that a fresh window is a fresh station. The handlers live in the folders of their
// subsystems: app/ (start-up, modes), config/ (loading), nodes/ (node list and editor),
// link/ (serial port), polling/, manual/, upload/, history/ (history and trends).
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

class TCheckListBox;
class TComm;
class TRichEdit;
class HistoryStore;
class NodeListMenu;
struct NodeReading;
class TTcpClient;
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

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Controls, named as their components ---
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox6, *GroupBox7, *GroupBox8,
        *GroupBox9, *GroupBox11;

    // Serial Port Setting
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5;
    QPushButton* BitBtn3;
    // Modes
    QRadioButton *RadioButton3, *RadioButton4, *RadioButton5;
    // Run settings
    QLabel *Label6, *Label7, *Label8, *Label26;
    QLineEdit *Edit4, *Edit9, *Edit11;
    QPushButton *BitBtn2, *BitBtn4;
    // User-defined read
    QLabel *Label9, *Label10, *Label13, *Label14;
    QLineEdit *Edit12, *Edit2, *Edit3;
    QComboBox* ComboBox6;
    QPushButton *BitBtn1, *BitBtn6;
    // Server
    QCheckBox* CheckBox1;
    QLabel *Label16, *Label25, *label27, *Label29;
    QLineEdit *Edit13, *Edit14, *Edit16;
    QPushButton *Button1, *Button2, *Button3;
    // Output area
    TRichEdit* RichEdit1;
    QListWidget* ListBox1;
    // Command List
    TCheckListBox* CheckListBox1;
    QPushButton *BitBtn5, *BitBtn9, *BitBtn10, *BitBtn11;
    // Node editor
    QLabel *Label11, *Label12, *Label15, *Label17;
    QLineEdit *Edit1, *Edit5, *Edit6, *Edit7;
    QRadioButton *RadioButton1, *RadioButton2;
    QLabel *Label18, *Label19, *Label20, *Label21, *Label22, *Label23, *Label37, *Label38;
    QComboBox *ComboBox8, *ComboBox9;
    QLineEdit *Edit8, *Edit10, *Edit20, *Edit21, *Edit22, *Edit23;
    QPushButton* BitBtn12;
    QLabel* Label24;

    QTimer* Timer1;
    // The run's node pause, batch pause and total run time.
    RunTimer *Timer2, *Timer3, *Timer4;
    QTimer *Timer5, *Timer6;
    TComm* Comm1;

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

    // --- app/: start-up and modes ---
    void FormCreate();
    void FormShow();
    void ListSerialPorts(QComboBox* target);
    static QString CurrentDirectory();
    void ComboBox1KeyPress(QChar& Key);
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();

    // --- config/ ---
    void LoadConfig();
    void BitBtn5Click();

    // --- nodes/: node list and view ---
    void CheckListBox1Click();
    void CheckListBox1ClickCheck();
    void ShowNode(quint16 index, bool editable);
    void UpdateAlarmControls();
    // Draws the eight alarm labels in the inactive colour.
    void GreyAlarmLabels();
    void RadioButton1Click();
    void RadioButton2Click();
    void ComboBox8Change();
    void ComboBox8KeyPress(QChar& Key);
    void ComboBox9KeyPress(QChar& Key);

    // --- nodes/: node editor ---
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();
    void AddNode();
    void ModifyNode(quint16 index);
    void Edit5KeyPress(QChar& Key);
    void Edit6KeyPress(QChar& Key);
    void Edit7KeyPress(QChar& Key);
    void Edit8KeyPress(QChar& Key);
    void Edit10KeyPress(QChar& Key);
    void Edit20KeyPress(QChar& Key);
    void Edit21KeyPress(QChar& Key);
    void Edit22KeyPress(QChar& Key);
    void Edit23KeyPress(QChar& Key);

    // --- link/ ---
    void BitBtn3Click();
    // The line's own thread: every request runs there as a job, and each job's outcome
    // comes back to this thread (link/LineThread.h). Handlers post jobs, never wait.
    std::unique_ptr<LineThread> Line;
    // No job of the line is in flight or waiting to be applied.
    bool LineIdle() const;

    // --- polling/: event log ---
    // One black line.
    void LogPlain(const QString& line);
    // A black stamp line, then the message line in its colour.
    void LogEntry(const QString& stamp, const QString& message, const QColor& colour);
    // Why something failed, as one maroon entry, after the box that told of it.
    void LogReason(const QString& reason);
    // A time stamp in one of its three forms, the date read before the time.
    QString Stamp(StampForm form) const;
    void Timer6Timer();

    // --- polling/: node read and scheduler ---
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
    void BitBtn2Click();
    void BitBtn4Click();
    void EndRun();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Edit4KeyPress(QChar& Key);
    void Edit9KeyPress(QChar& Key);
    void Edit11KeyPress(QChar& Key);

    // --- manual/: block read and write dialog ---
    // What the write dialog opens with: empty fields (WriteBlank 1) or the slave,
    // register and value given (0). The dialog stores a write's numbers back here.
    int WriteBlank = 0;
    int WriteSlave = 0;
    int WriteRegister = 0;
    int WriteValue = 0;
    void BitBtn1Click();
    // Lists what a block read gave, when its job has ended.
    void ListBlockRead(const BlockRequest& request, const LineResult& result);
    void BitBtn6Click();
    void ListBox1DblClick();
    void Edit12KeyPress(QChar& Key);
    void Edit2KeyPress(QChar& Key);
    void Edit3KeyPress(QChar& Key);
    // Creates the write dialog, shows it modally (seams.modal when set) and destroys it
    // when it closes.
    void OpenWriteDialog();
    void ConnectManualHandlers();

    // --- upload/ ---
    TTcpClient* TcpClient1 = nullptr;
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
    void UploadValue(const Node_Info& record, quint16 V);
    void Button1Click();
    // The pause between Connect and the attempt; its tick starts the attempt.
    QTimer* ConnectPause = nullptr;
    void ConnectPauseTimer();
    void TcpClient1Connect();
    // The server or the network ended the link.
    void TcpClient1Disconnect();
    void Timer5Timer();
    // The panel back to idle with "The connection to the server is not normal".
    void ServerLinkFailed();
    void DisconnectServer();
    void Button3Click();
    void Comm1ReceiveData(const QByteArray& Buffer);
    void DecodeFrame();
    // "Cloud service" ticked and the link up: choosing "Local read" keeps the link, so
    // that the polled values reach the server.
    bool ServerLinkKept() const;
    // Puts the server status line on a panel: the server panel, or the run panel while
    // the link is kept.
    void ShowServerStatusIn(QGroupBox* panel);

    // --- history/: value and event history, trend ---
    std::unique_ptr<HistoryStore> History;
    // Days of history kept: "history_days" of [form], read at start-up; 0 keeps all.
    int HistoryRetention = 0;
    // "Trend…" on the node list.
    NodeListMenu* CheckListBox1Menu = nullptr;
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

    // --- link/: statistics of the line's requests ---
    LinkStatistics Statistics;
    // The response time-out of every request, in ms: "response_timeout" of [form],
    // read at start-up.
    int ResponseTimeout = DefaultResponseTimeoutMs;
    QPointer<StatisticsWindow> StatisticsWindow1;
    void ConnectStatisticsHandlers();
    void StartStatistics();
    // The node list as the statistics name it.
    std::vector<StatisticsNode> StatisticsNodes() const;
    // "Statistics…" on the node list: one window, whichever node was clicked.
    void OpenStatistics();

    // --- publish/: readings and alarms to an MQTT broker ---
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
    void Bind(Sender* sender, Signal signal, void (TForm1::*handler)());
    void AddKeyFilter(QWidget* widget, void (TForm1::*handler)(QChar&));

    std::vector<std::pair<QObject*, void (TForm1::*)(QChar&)>> keyFilters_;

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
void TForm1::Bind(Sender* sender, Signal signal, void (TForm1::*handler)())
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
