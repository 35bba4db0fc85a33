#pragma once
// The station without its window: the config and its node table, the line and its
// thread, the run, the one point where readings go to their consumers (the log, the
// history, the statistics, the publisher), the event log and the clock. The operator's
// steps are its operations; what would be a message box is told through `tell`, which
// the window shows as a box and the service logs. The window (window/) and the service
// (service/) are two front ends of the same Station; neither holds state of its own
// beyond what it shows.
//
// Everything runs on the thread that made the Station, one handler after another; only
// the line's jobs, the history's disk work and the publisher's client run elsewhere and
// hand their results back here.
#include "alarms/AlarmKeys.h"
#include "config/FormSettings.h"
#include "config/IniFile.h"
#include "config/LineSettings.h"
#include "config/NodeRecord.h"
#include "config/NodeWrite.h"
#include "link/LineThread.h"
#include "link/LinkStatistics.h"
#include "link/RtuLine.h"
#include "manual/BlockRequest.h"
#include "polling/Coalesce.h"
#include "polling/Readings.h"
#include "polling/RunScheduler.h"
#include "station/Clock.h"
#include "station/EventLog.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class HistoryStore;
class ServerUpload;
class MqttPublisher;
class SerialReceiver;

class Station : public QObject {
    Q_OBJECT
public:
    enum class Mode { LocalRead, Upload, UserRead };

    explicit Station(QObject* parent = nullptr);
    // The job in flight ends and the line is closed and released before anything else.
    ~Station() override;

    // --- What a front end gives ---
    Clock clock;
    // What would be a message box; empty: the text goes to the log as a maroon entry.
    std::function<void(const QString& text)> tell;
    // The readings' consumer that belongs to a front end, in its place of the list: the
    // window's placement after the history.
    std::function<void(const NodeOutcome&)> placementConsumer;

    void Tell(const QString& text);
    // Runs a handler under the top-level error handler: a station error ends it and is
    // told, with its reason in the log.
    void Guard(const std::function<void()>& handler);

    // --- Start-up ---
    // Loads config/config.ini under `workingFolder` (the defaults when it is missing, with
    // a log line saying where it was looked for), then opens the history, reads the
    // response time-out and starts publishing.
    void Start(const QString& workingFolder);
    QString WorkingFolder() const { return workingFolder_; }

    // --- The config file and its nodes ---
    // Reads the settings and the node table from `path` afresh; the run sees the new
    // table at its next tick.
    void LoadConfig(const QString& path);
    QString ConfigPath() const { return configPath_; }
    IniFile& Config() { return *config_; }
    const IniFile& Config() const { return *config_; }
    // The settings section as read at the last load.
    const FormSettings& Settings() const { return settings_; }
    // Section 0 is the settings section; node n is section n.
    const QStringList& Sections() const { return sections_; }
    int NodeCount() const;
    NodeTableType& Nodes() { return nodes_; }
    const NodeTableType& Nodes() const { return nodes_; }
    // The file has a caption: it is the station's config file.
    bool ConfigValid() const { return configValid_; }

    // Writes node `section`'s keys (a new section adds a node); the window loads the
    // file again after telling the operator.
    void SaveNode(const QString& section, const NodeInput& input);
    // Erases node `node`'s section and loads the file again.
    void DeleteNode(int node);
    // Node `node` takes part in the run or not, in the file and in the table.
    void SetTakesPart(int node, bool takesPart);

    // --- The line ---
    LineThread& Line() { return *line_; }
    bool PortOpen() const { return portOpen_; }
    int PortNumber() const { return portNumber_; }
    // The port the line was opened on.
    QString OpenPort() const { return openPort_; }
    // An open or a close waits for the line.
    bool PortJob() const { return portJob_; }
    // Changes of mode waiting for the line.
    int ModeJobs() const { return modeJobs_; }
    // No job of the line is in flight or waiting to be applied.
    bool LineIdle() const;
    // Opens the line on `settings.port`. When it opened, `opened` runs, then the port is
    // stored in the config file. A failure is told ("Open the serial failure") with its
    // reason in the log. False when nothing was begun (a press while a job waits, a port
    // text that is not a network address).
    // `failed`, when given, is told the reason in place of the box and the log line.
    bool OpenLine(const LineSettings& settings, std::function<void()> opened = {},
                  std::function<void(const QString& reason)> failed = {});
    // Closes the line; a run ends first. `closed` runs when it is closed.
    void CloseLine(std::function<void()> closed = {});
    // Hands the line to a mode; `taken` runs when the line has been given to it. Refused
    // (and told) while the port is closed, and for the upload mode on a network device;
    // false then.
    enum class ModeRefusal { None, PortClosed, NeedsSerialPort };
    // `shown`: the line settings and port the window shows, which a load while the port is
    // open may have changed; the mode takes the line with them, as the window always
    // did. Empty: those the line was opened with.
    ModeRefusal SelectMode(Mode mode, std::function<void()> taken = {}, std::optional<LineSettings> shown = {});
    // Every frame on the line (requests, replies, the line's events, pushed blocks), for
    // a traffic view; nothing is built while nobody is connected to it.
    LineFrames& Frames() { return line_->Frames(); }
    // The receiver of the frames that devices push in the upload mode.
    SerialReceiver& Receiver() { return *receiver_; }
    // The upload to the server: the link, the polled values, the pushed frames.
    ServerUpload& Upload() { return *upload_; }
    const ServerUpload& Upload() const { return *upload_; }
    // "Connect": the server and its port are stored, then the attempt begins after its
    // pause; the upload says how it went.
    void ConnectServer(const QString& host, const QString& port);

    // --- The run ---
    RunScheduler& Run() { return *run_; }
    bool Running() const { return run_->Running(); }
    // The run's three fields as texts: the node pause and the batch pause in seconds,
    // the total run time in hours (0: until Stop).
    struct RunFields {
        QString nodePause;
        QString batchPause;
        QString runHours;
    };
    // Which field a Start was refused for, so that the window can put the focus there.
    enum class RunRefusal { None, PortClosed, Running, NodePause, BatchPause, RunHours };
    // Starts a run from the first node. Refused, and told, while the port is closed or
    // when a field is wrong; nothing happens during a run.
    RunRefusal StartRun(const RunFields& fields);
    void StopRun() { run_->Stop(); }
    // Visits node `node` as one job of the line; its outcome goes to the consumers when
    // it comes back, then `then` runs.
    void Visit(int node, std::function<void()> then = {});
    // coalesce, coalesce_gap and max_registers of [form] as read at the last load.
    const CoalesceSettings& Coalescing() const { return coalesce_; }
    // The request the run's visit of `node` makes: the group GroupFrom plans over the
    // nodes from it on that take part, or `node` alone when coalescing is off.
    ReadGroup PlanVisit(int node) const;
    // Node `node` is read one request each since its group fell back (until a load).
    bool ReadsAlone(int node) const { return readAlone_.contains(node); }

    // --- Manual access ---
    // "User-defined read" of the four fields' texts. Refused, and told, while the port is
    // closed, while a run goes, or for a field that is wrong (the field returned, so that
    // the window can put the focus there). When the read has ended, `listed` is given its
    // lines ("Register address 0:  123", or "Data:read failure"), which are logged too;
    // the values of a good read are kept in BlockValues().
    // Functions 1 and 2 read coils and discrete inputs (up to BlockBitsMax in one request),
    // listed one bit a line; registers are listed as `showAs` says (unsigned: the lines
    // as above).
    BlockField BlockRead(const QString& slave, const QString& start, const QString& quantity, const QString& function,
                         std::function<void(const QStringList& lines)> listed, const ShowAs& showAs = {});
    // The last block read: its function, start and values, and whether it succeeded (a
    // failed one keeps the values of the last good one).
    struct BlockReading {
        bool ok = false;
        int function = 3;
        int start = 0;
        std::vector<quint16> values;
    };
    const BlockReading& LastBlockRead() const { return lastBlockRead_; }
    // A block read is in flight.
    bool BlockReadJob() const { return blockReadJob_; }
    // The registers the last good block read gave, for the write dialog.
    const std::array<quint16, ReadValuesSize>& BlockValues() const { return blockValues_; }
    std::array<quint16, ReadValuesSize>& BlockValues() { return blockValues_; }
    // Function 06: `value` into register `reg` of `slave`; `done` gets the result.
    void WriteRegister(int slave, int reg, int value, std::function<void(const LineResult&)> done);
    // Function 16: the registers of one value from `reg` in one request.
    void WriteRegisters(int slave, int reg, const std::vector<quint16>& values,
                        std::function<void(const LineResult&)> done);
    // Function 05: coil `coil` on or off.
    void WriteCoil(int slave, int coil, bool on, std::function<void(const LineResult&)> done);

    // --- Unattended start ---
    // autostart=1 in [form]: opens the stored port, chooses "Local read" and starts a run
    // with the run keys; a port that cannot be opened yet is tried again every 5 s, with
    // one log line per outage. `force` starts so without the key (the service).
    void AutoStart(bool force = false);
    // The run fields an unattended start uses: the run keys, or 1, 1 and 0.
    RunFields AutoStartFields() const;
    QTimer& AutoStartRetry() { return autoStartRetry_; }

    // Once a day: the window's views are cleared (DailyClear), and the history deletes
    // what is past its retention.
    QTimer& DailyClearTimer() { return dailyClear_; }
    void OnDailyClear();

    // --- Readings and their consumers ---
    // The point after the station's own consumers, for any further one.
    Readings& NodeReadings() { return *readings_; }
    void Hand(const NodeOutcome& outcome);

    // --- Alarms ---
    // One node's alarms: its value's (judged by its rule) and its communication's
    // (raised after comm_alarm_after failed visits in a row), each with its keys.
    struct NodeAlarms {
        NodeAlarmKeys keys;
        AlarmState value;
        AlarmState communication;
        int failedInRow = 0;
        // The communication alarm's words: "no answer since 14:02:10", and the reason.
        QDateTime failingSince;
        QString failure;
    };
    // By section; a node of the list that was never judged has none yet.
    const NodeAlarms* Alarms(const QString& section) const;
    // The operator's steps on a node's alarm (`communication`: its communication alarm).
    void AcknowledgeAlarm(const QString& section, bool communication, const QString& user);
    void ShelveAlarm(const QString& section, bool communication, const QDateTime& until, const QString& user);
    void UnshelveAlarm(const QString& section, bool communication);
    // The operating system's name of the user at this station.
    static QString UserName();
    // Gives time to the alarms' delays and shelves; every second while the station runs.
    QTimer& AlarmTick() { return alarmTick_; }

    // --- The log, the history, the statistics, the publisher ---
    EventLog& Log() { return log_; }
    HistoryStore& History() { return *history_; }
    // Days of history kept: "history_days" of [form], read at start-up; 0 keeps all.
    int HistoryRetention() const { return historyRetention_; }
    // Hands what was recorded since the last commit over as one batch.
    void CommitHistory();
    // The history's part of the daily clear: the retention, or a new attempt at a
    // history that was unavailable.
    void HistoryDailyClear();
    LinkStatistics& Statistics() { return statistics_; }
    // The response time-out of every request, in ms.
    int ResponseTimeout() const { return settings_.line.responseTimeoutMs; }
    // Made at start-up when [form] names a broker; null otherwise.
    MqttPublisher* Publisher() { return publisher_.get(); }

signals:
    // The line opened or closed; a mode took the line.
    void PortOpened();
    void PortClosed();
    void ModeTaken(Station::Mode mode);
    // A run began, or ended (by Stop, the run time, a change of mode or a close).
    void RunStarted();
    void RunEnded();
    // Open, close and mode changes waiting for the line: the window shows a busy cursor.
    void BusyChanged(bool busy);
    // The node table and the settings were loaded again.
    void NodesLoaded();
    // The daily clear of the views.
    void DailyClear();
    // A node's alarm changed: what happened, in order (`communication`: its communication
    // alarm).
    void AlarmTransitions(const QString& section, bool communication, const std::vector<AlarmTransition>& made);

private:
    void LineAction(bool begin);
    void StartHistory();
    void RestoreAlarms();
    bool OpenHistory();
    void DeleteOldHistory();
    void StartPublishing();
    void LogReading(const NodeOutcome& outcome);
    void RecordRead(const NodeOutcome& outcome);
    void RecordLogLine(const QString& line, const QColor& colour);
    void TryAutoStart();
    // A write of the manual access as one job of the line, counted as such.
    void ManualWrite(std::function<LineResult(ModbusLine&)> job, std::function<void(const LineResult&)> done);
    void JudgeAlarms(const NodeOutcome& outcome);
    void StepAlarms(const QString& section, bool communication, const AlarmEvent& event);
    void TickAlarms();
    void PublishReading(const NodeOutcome& outcome);
    // The run's fields checked in order; empty when all are right.
    QString CheckRun(const RunFields& fields, RunSettings& settings, RunRefusal& refusal) const;
    RtuSettings SerialSettings(const LineSettings& settings) const;
    // The run's visit: the group planned for it in one request, or the node alone.
    void RunVisit(int node, std::function<void()> done);
    void VisitGroup(const ReadGroup& group, std::function<void()> then);
    // An outcome that came back, stamped and handed on; `began`: the record the visit
    // began with.
    void HandVisit(NodeOutcome& outcome, const NodeRecord& began);

    QString workingFolder_;
    QString configPath_;
    std::unique_ptr<IniFile> config_;
    FormSettings settings_;
    QStringList sections_;
    NodeTableType nodes_{};
    bool configValid_ = false;
    // The file whose nodes past the table were told of.
    QString toldTooManyNodes_;

    CoalesceSettings coalesce_;
    // Nodes whose group fell back to one request per node, until the list is loaded again.
    QSet<int> readAlone_;
    // Grows at every load, so that a fall-back found meanwhile is not kept for a new list.
    quint64 loads_ = 0;
    // The group the run's next visit reads, planned when the run asked where it ends.
    ReadGroup planned_;
    // turnaround_ms, read at start-up.
    int turnaroundMs_ = DefaultTurnaroundMs;

    std::unique_ptr<LineThread> line_;
    bool portOpen_ = false;
    int portNumber_ = 0;
    QString openPort_;
    LineSettings openSettings_;
    bool portJob_ = false;
    int modeJobs_ = 0;
    int lineActions_ = 0;
    SerialReceiver* receiver_ = nullptr;

    EventLog log_{clock};
    ServerUpload* upload_ = nullptr;
    std::unique_ptr<HistoryStore> history_;
    int historyRetention_ = 0;
    LinkStatistics statistics_;
    std::unique_ptr<MqttPublisher> publisher_;
    Readings* readings_ = nullptr;
    RunScheduler* run_ = nullptr;

    bool blockReadJob_ = false;
    std::array<quint16, ReadValuesSize> blockValues_{};
    BlockReading lastBlockRead_;

    QHash<QString, NodeAlarms> alarms_;
    QTimer alarmTick_;

    QTimer dailyClear_;
    QTimer autoStartRetry_;
    // A failed open of the unattended start was logged; the next is not, until it opens.
    bool autoStartOutage_ = false;
};
