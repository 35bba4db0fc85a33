#include "station/Station.h"

#include "alarms/AlarmText.h"
#include "base/Convert.h"
#include "base/StationError.h"
#include "history/HistoryStore.h"
#include "history/Retention.h"
#include "history/Verdict.h"
#include "link/LineOpen.h"
#include "link/OpenFailure.h"
#include "link/PortNames.h"
#include "link/SerialReceiver.h"
#include "polling/LogColours.h"
#include "polling/GroupVisit.h"
#include "polling/NodeVisit.h"
#include "publish/MqttPublisher.h"
#include "upload/PushedFrame.h"
#include "upload/ServerUpload.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

constexpr int AutoStartRetryMs = 5000;
constexpr int DayMs = 86400000;

// The numeric node keys after "node_name", in field order, with their defaults.
struct NodeIniKey {
    const char* key;
    int defaultValue;
    quint16 NodeRecord::*field;
};

const NodeIniKey NodeKeys[] = {
    {"node", 0, &NodeRecord::node},
    {"addres", 0, &NodeRecord::address},
    {"command", 3, &NodeRecord::command},
    {"device_id_flag", 0, &NodeRecord::device_id_flag},
    {"device_id", 0xFFFF, &NodeRecord::device_id},
    {"alarm_mode", 2, &NodeRecord::alarm_mode},
    {"data_mode", 1, &NodeRecord::data_mode},
    {"data_mode_addres", 0, &NodeRecord::data_mode_addres},
    {"switch_signal_alarm_mode", 0, &NodeRecord::switch_signal_alarm_mode},
    {"switch_signal_alarm_mode_addres", 0, &NodeRecord::switch_signal_alarm_mode_addres},
    {"upper_limit", 0, &NodeRecord::upper_limit},
    {"upper_limit_addres", 0, &NodeRecord::upper_limit_addres},
    {"lower_limit", 0, &NodeRecord::lower_limit},
    {"lower_limit_addres", 0, &NodeRecord::lower_limit_addres},
};

quint16 ReadWord(const IniFile& file, const QString& section, const char* key, int defaultValue)
{
    // A 16-bit field takes the low 16 bits: 65536 becomes 0, -1 becomes 65535.
    return quint16(file.ReadInteger(section, QString::fromLatin1(key), defaultValue));
}

} // namespace

Station::Station(QObject* parent) : QObject(parent), line_(std::make_unique<LineThread>())
{
    receiver_ = new SerialReceiver(this);
    receiver_->setObjectName(QStringLiteral("receiver"));
    readings_ = new Readings(this);
    upload_ = new ServerUpload(
        log_, [this](const std::function<void()>& handler) { Guard(handler); }, this);
    connect(receiver_, &SerialReceiver::OnReceiveData, this, [this](const QByteArray& block) {
        if (line_->Frames().Listening())
            line_->Frames().Publish(PushedFrame(block));
        Guard([&] { upload_->BlockReceived(block); });
    });
    history_ = std::make_unique<HistoryStore>();
    connect(history_.get(), &HistoryStore::Unavailable, this, [this](const QString& reason) {
        log_.Entry(clock.Stamp(StampForm::Failed), QStringLiteral("History unavailable: ") + reason, LogColour::Maroon);
    });
    log_.SetRecorder([this](const QString& line, const QColor& colour) { RecordLogLine(line, colour); });

    RunScheduler::Owner owner;
    owner.nodeCount = [this] { return NodeCount(); };
    owner.takesPart = [this](int node) { return nodes_[size_t(node)].run_read_flag == 1; };
    owner.visit = [this](int node, std::function<void()> done) { RunVisit(node, std::move(done)); };
    owner.visitEnd = [this](int node) {
        planned_ = PlanVisit(node);
        return planned_.nodes.back();
    };
    owner.held = [this] { return modeJobs_ > 0; };
    owner.commit = [this] { CommitHistory(); };
    run_ = new RunScheduler(std::move(owner), this);
    connect(run_, &RunScheduler::Ended, this, &Station::RunEnded);

    alarmTick_.setObjectName(QStringLiteral("alarmTick"));
    alarmTick_.setInterval(1000);
    connect(&alarmTick_, &QTimer::timeout, this, [this] { Guard([this] { TickAlarms(); }); });
    alarmTick_.start();

    dailyClear_.setObjectName(QStringLiteral("dailyClear"));
    dailyClear_.setInterval(DayMs);
    connect(&dailyClear_, &QTimer::timeout, this, [this] { Guard([this] { OnDailyClear(); }); });
    dailyClear_.start();

    autoStartRetry_.setObjectName(QStringLiteral("autoStartRetry"));
    autoStartRetry_.setInterval(AutoStartRetryMs);
    autoStartRetry_.setSingleShot(true);
    connect(&autoStartRetry_, &QTimer::timeout, this, [this] { Guard([this] { TryAutoStart(); }); });
}

Station::~Station()
{
    line_.reset();
    // The upload's link may tell of its end as it goes: while the log and the history
    // it tells through still stand.
    delete upload_;
    upload_ = nullptr;
    delete receiver_;
    receiver_ = nullptr;
}

void Station::Tell(const QString& text)
{
    if (tell)
        tell(text);
    else
        log_.Reason(text);
}

void Station::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const StationError& error) {
        Tell(error.Message());
        if (!error.Reason().isEmpty())
            log_.Reason(error.Reason());
    } catch (const std::exception& error) {
        Tell(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Tell(QStringLiteral("Unexpected error"));
    }
}

// --- Start-up and the config file ---

void Station::Start(const QString& workingFolder)
{
    workingFolder_ = QDir::toNativeSeparators(workingFolder);
    const QString path = QDir::toNativeSeparators(QDir(workingFolder).filePath(QStringLiteral("config/config.ini")));
    LoadConfig(path);
    // The defaults stand in for a file that is not there: say where it was looked for.
    if (!QFileInfo::exists(path))
        log_.Reason(QStringLiteral("No configuration file: %1 was not found; the defaults are shown").arg(path));
    else if (!QFileInfo(path).isReadable())
        log_.Reason(QStringLiteral("The configuration file %1 could not be read; the defaults are shown").arg(path));
    // The run's tick: the operator's tick_ms, read at start-up.
    if (!settings_.tickProblem.isEmpty())
        log_.Reason(settings_.tickProblem);
    run_->SetTickMs(settings_.tickMs);
    if (!settings_.turnaroundProblem.isEmpty())
        log_.Reason(settings_.turnaroundProblem);
    turnaroundMs_ = settings_.turnaroundMs;
    StartHistory();
    StartPublishing();
}

void Station::LoadConfig(const QString& path)
{
    configPath_ = path;
    config_ = std::make_unique<IniFile>(path);
    sections_ = config_->ReadSections();
    const IniFile& file = *config_;
    settings_ = ReadFormSettings(file);
    configValid_ = settings_.caption != FormSettings::NoCaption();
    // The table holds 200 nodes; sections past them are left out of the node list, so
    // that nothing ever addresses a record beyond the table.
    const int sections = int(sections_.size()) - 1;
    const bool tooMany = sections > MaxNodes;
    if (tooMany)
        sections_ = sections_.mid(0, MaxNodes + 1);
    const int n = NodeCount();
    for (int k = 1; k <= n; ++k) {
        const QString& section = sections_[k];
        NodeRecord& record = nodes_[size_t(k)];
        record.run_read_flag = ReadWord(file, section, "run_read_flag", 0);
        record.node_name = file.ReadString(section, QStringLiteral("node_name"), QStringLiteral("no name"));
        for (const NodeIniKey& key : NodeKeys)
            record.*key.field = ReadWord(file, section, key.key, key.defaultValue);
    }
    // The value keys after the others (the command, the alarm mode and the limits count):
    // one line a section, however many of its keys are wrong; the node stays in the list.
    QStringList problems;
    for (int k = 1; k <= n; ++k) {
        if (!ReadValueKeys(file, sections_[k], nodes_[size_t(k)]).isEmpty())
            problems << QStringLiteral("%1: %2; its reads fail").arg(sections_[k], nodes_[size_t(k)].value.undecodable);
    }
    // Coalescing as this file asks; a fall-back found for the old list is forgotten.
    coalesce_ = ReadCoalesceSettings(file, problems);
    readAlone_.clear();
    ++loads_;
    // The link statistics and the alarms follow the node list by section name.
    statistics_.Keep(sections_);
    statistics_.ShowLine(coalesce_.on);
    QHash<QString, NodeAlarms> alarms;
    for (int k = 1; k <= n; ++k) {
        NodeAlarms kept = alarms_.value(sections_[k]);
        kept.keys = ReadAlarmKeys(file, sections_[k], problems);
        alarms.insert(sections_[k], kept);
    }
    alarms_ = std::move(alarms);
    emit NodesLoaded();
    for (const QString& problem : problems)
        log_.Reason(problem);
    // Told once for a file, not again at every reload after a save or a deletion.
    if (!tooMany) {
        toldTooManyNodes_.clear();
    } else if (toldTooManyNodes_ != path) {
        toldTooManyNodes_ = path;
        Tell(QStringLiteral("The config file holds %1 nodes; only the first %2 were loaded")
                 .arg(sections)
                 .arg(MaxNodes));
    }
}

void Station::SaveNode(const QString& section, const NodeInput& input)
{
    WriteNode(*config_, section, input);
}

void Station::DeleteNode(int node)
{
    // A failed erase throws before the reload: the list stays as it was.
    config_->EraseSection(sections_[node]);
    LoadConfig(configPath_);
}

void Station::SetTakesPart(int node, bool takesPart)
{
    const int flag = takesPart ? 1 : 0;
    config_->WriteInteger(sections_[node], QStringLiteral("run_read_flag"), flag);
    nodes_[size_t(node)].run_read_flag = quint16(flag);
}

int Station::NodeCount() const
{
    return std::clamp(int(sections_.size()) - 1, 0, MaxNodes);
}

// --- The line ---

bool Station::LineIdle() const
{
    return line_->Pending() == 0;
}

void Station::LineAction(bool begin)
{
    lineActions_ += begin ? 1 : -1;
    if (lineActions_ == 1 && begin)
        emit BusyChanged(true);
    else if (lineActions_ == 0)
        emit BusyChanged(false);
}

RtuSettings Station::SerialSettings(const LineSettings& settings) const
{
    // Read in the order of the open; a setting that is not a number throws.
    RtuSettings rtu;
    rtu.portNumber = portNumber_;
    rtu.devicePath = DevicePathOf(settings.port);
    rtu.baud = StrToInt(settings.baud);
    rtu.parity = settings.parity.left(1).toLatin1();
    rtu.dataBits = StrToInt(settings.dataBits);
    rtu.stopBits = StrToInt(settings.stopBits);
    rtu.responseTimeoutMs = ResponseTimeout();
    rtu.turnaroundMs = turnaroundMs_;
    return rtu;
}

bool Station::OpenLine(const LineSettings& settings, std::function<void()> opened,
                       std::function<void(const QString& reason)> failed)
{
    // One press, one job: a press while the last one waits for the line is not taken.
    if (portJob_ || portOpen_)
        return false;
    const QString port = settings.port;
    auto fail = [this, failed, port](const QString& reason) {
        if (failed) {
            failed(reason);
            return;
        }
        Tell(QStringLiteral("Open the serial failure"));
        log_.Reason(reason);
    };
    // A network device has no port number, no line settings and no lock.
    const bool network = IsNetworkPort(port);
    std::function<LineOpened(std::unique_ptr<ModbusLine>&)> open;
    if (network) {
        TcpAddress address;
        if (const QString wrong = ParseNetworkPort(port, address); !wrong.isEmpty()) {
            fail(port + QStringLiteral(": ") + wrong);
            return false;
        }
        const int timeout = ResponseTimeout();
        open = [address, timeout](std::unique_ptr<ModbusLine>& line) {
            return OpenNetworkLine(line, address, timeout);
        };
    } else {
        portNumber_ = PortNumberOf(port);
        const RtuSettings rtu = SerialSettings(settings);
        open = [rtu](std::unique_ptr<ModbusLine>& line) { return OpenSerialLine(line, rtu); };
    }
    portJob_ = true;
    LineAction(true);
    line_->Post([this, open, port, network, settings, opened, fail](std::unique_ptr<ModbusLine>& line) {
        const LineOpened result = open(line);
        return LineThread::Done([this, port, result, network, settings, opened, fail] {
            portJob_ = false;
            LineAction(false);
            Guard([&] {
                if (!result.ok) {
                    fail(network ? port + QStringLiteral(": ") + result.reason
                                 : OpenFailureReason(result.error, DevicePathOf(port)));
                    return;
                }
                portOpen_ = true;
                openPort_ = port;
                openSettings_ = settings;
                if (opened)
                    opened();
                emit PortOpened();
                // A settings write: without a config file it makes one.
                try {
                    config_->WriteSetting(QStringLiteral("form"), QStringLiteral("port"), port);
                } catch (const StationError& error) {
                    throw StationError(
                        error.Message(),
                        error.Reason()
                            + QStringLiteral("; the serial port %1 is open, but its name is not stored").arg(port));
                }
            });
        });
    });
    return true;
}

void Station::CloseLine(std::function<void()> closed)
{
    if (portJob_)
        return;
    // The operator has the line: an unattended start waiting to try again gives up.
    autoStartRetry_.stop();
    portJob_ = true;
    LineAction(true);
    // The close is taken when the job in flight has ended and its outcome is applied.
    line_->Run(
        [](ModbusLine& line) {
            line.Close();
            return true;
        },
        [this, closed](bool) {
            portJob_ = false;
            LineAction(false);
            Guard([this, closed] {
                // Should the close meet a run, the run ends as by Stop, so that no tick
                // reads a closed line.
                run_->Stop();
                receiver_->Stop();
                portOpen_ = false;
                if (closed)
                    closed();
                emit PortClosed();
            });
        });
}

Station::ModeRefusal Station::SelectMode(Mode mode, std::function<void()> taken, std::optional<LineSettings> shown)
{
    // A close of the port that waits for the line counts as closed already.
    if (!portOpen_ || portJob_) {
        Tell(QStringLiteral("Plese Open serial port"));
        return ModeRefusal::PortClosed;
    }
    const LineSettings line = shown ? *shown : openSettings_;
    const QString port = line.port;
    TcpAddress address;
    const bool network = IsNetworkPort(port) && ParseNetworkPort(port, address).isEmpty();
    if (network && mode == Mode::Upload) {
        // Pushed frames come only over a serial line.
        Tell(QStringLiteral("Upload server mode needs a serial port"));
        return ModeRefusal::NeedsSerialPort;
    }
    RtuSettings settings;
    if (!network) {
        portNumber_ = PortNumberOf(port);
        settings = SerialSettings(line);
    }
    // The receiver holds the device only in the upload mode, when no job of the line is
    // in flight; it lets go of it before the line is opened again.
    receiver_->Stop();
    ++modeJobs_;
    LineAction(true);
    const int timeout = ResponseTimeout();
    line_->Post([this, mode, settings, network, address, timeout, port,
                 taken](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
        if (network)
            // A device out of reach shows in the reads that follow, each trying again.
            ReopenNetworkLine(line, address, timeout);
        else if (mode == Mode::Upload)
            line->Close();
        else
            // A failed reopening shows only in the reads that follow.
            OpenSerialLine(line, settings);
        return [this, mode, port, taken] {
            --modeJobs_;
            LineAction(false);
            Guard([this, mode, port, taken] {
                if (mode == Mode::Upload) {
                    // The devices push their frames at 19200 8N1, whatever the settings.
                    receiver_->BaudRate = 19200;
                    receiver_->Parity = QSerialPort::NoParity;
                    receiver_->ByteSize = QSerialPort::Data8;
                    receiver_->StopBits = QSerialPort::OneStop;
                    receiver_->PortName = port;
                    receiver_->Start();
                }
                run_->Stop();
                if (taken)
                    taken();
                emit ModeTaken(mode);
            });
        };
    });
    return ModeRefusal::None;
}

void Station::ConnectServer(const QString& host, const QString& port)
{
    upload_->Connect(host, port);
    // The file keeps the last server tried, whatever the outcome.
    config_->WriteSetting(QStringLiteral("form"), QStringLiteral("server"), host);
    config_->WriteSetting(QStringLiteral("form"), QStringLiteral("server_port"), port);
    // The pause before the attempt, with the station free meanwhile.
    upload_->ConnectPause().start();
}

// --- The run ---

QString Station::CheckRun(const RunFields& fields, RunSettings& settings, RunRefusal& refusal) const
{
    QString message;
    const auto check = [&](const QString& text, qint64 unit, const char* name, RunRefusal which, quint32& ms) {
        if (!message.isEmpty())
            return;
        const std::optional<quint32> value = CheckRunField({text, unit, QString::fromLatin1(name)}, message);
        if (value)
            ms = *value;
        else
            refusal = which;
    };
    check(fields.nodePause, MsPerSecond, "Running interval of a single node", RunRefusal::NodePause,
          settings.nodePauseMs);
    check(fields.batchPause, MsPerSecond, "Running interval of batch nodes", RunRefusal::BatchPause,
          settings.batchPauseMs);
    check(fields.runHours, MsPerHour, "Total run time", RunRefusal::RunHours, settings.runTimeMs);
    return message;
}

Station::RunRefusal Station::StartRun(const RunFields& fields)
{
    if (!portOpen_) {
        Tell(QStringLiteral("Plese Open serial port"));
        return RunRefusal::PortClosed;
    }
    if (run_->Running())
        return RunRefusal::Running;
    RunSettings settings;
    RunRefusal refusal = RunRefusal::None;
    if (const QString message = CheckRun(fields, settings, refusal); !message.isEmpty()) {
        Tell(message);
        return refusal;
    }
    run_->Start(settings);
    emit RunStarted();
    return RunRefusal::None;
}

void Station::Visit(int node, std::function<void()> then)
{
    const NodeRecord record = nodes_[size_t(node)];
    const QString section = node < sections_.size() ? sections_[node] : QString();
    line_->Run([node, section, record](ModbusLine& line) { return ::VisitNode(line, node, section, record); },
               [this, record, then = std::move(then)](NodeOutcome outcome) {
                   Guard([&] {
                       statistics_.CountSent(outcome.requests, clock.Now());
                       HandVisit(outcome, record);
                   });
                   if (then)
                       then();
               });
}

void Station::HandVisit(NodeOutcome& outcome, const NodeRecord& began)
{
    outcome.time = clock.Now();
    outcome.stamp = clock.Stamp(outcome.reading.readFailed ? StampForm::Failed : StampForm::Read);
    // What the remote rule gave is kept only while the table still holds the record
    // the visit began with: a Save, Delete or Select file meanwhile wins.
    const int node = outcome.node;
    NodeRecord& current = nodes_[size_t(node)];
    if (node < sections_.size() && sections_[node] == outcome.section && current == began)
        current = outcome.record;
    Hand(outcome);
}

ReadGroup Station::PlanVisit(int node) const
{
    const auto spanOf = [this](int k) {
        const NodeRecord& record = nodes_[size_t(k)];
        NodeSpan span;
        span.node = k;
        span.slave = record.node;
        span.function = record.command;
        span.start = record.address;
        span.count = IsReadCommand(record.command) ? RegisterCount(record.value.data_type) : 1;
        // The remote rule reads registers of its own after the node's; keys that cannot
        // be decoded send nothing; a group that fell back reads its nodes one by one.
        span.joins = record.alarm_mode != 1 && record.value.undecodable.isEmpty() && !readAlone_.contains(k);
        return span;
    };
    std::vector<NodeSpan> spans{spanOf(node)};
    if (coalesce_.on) {
        for (int k = node + 1; k <= NodeCount(); ++k) {
            if (nodes_[size_t(k)].run_read_flag == 1)
                spans.push_back(spanOf(k));
        }
    }
    return GroupFrom(spans, 0, coalesce_);
}

void Station::RunVisit(int node, std::function<void()> done)
{
    if (planned_.nodes.size() > 1 && planned_.nodes.front() == node)
        VisitGroup(std::exchange(planned_, ReadGroup{}), std::move(done));
    else
        Visit(node, std::move(done));
}

void Station::VisitGroup(const ReadGroup& group, std::function<void()> then)
{
    std::vector<GroupMember> members;
    for (int node : group.nodes)
        members.push_back({node, sections_.value(node), nodes_[size_t(node)]});
    const quint64 load = loads_;
    line_->Run([group, members](ModbusLine& line) { return ::VisitGroup(line, group, members); },
               [this, members, load, then = std::move(then)](GroupOutcome result) {
                   Guard([&] {
                       statistics_.CountSent(result.sent, clock.Now());
                       // Kept only for the node list the group was planned on.
                       if (!result.fallBack.isEmpty() && load == loads_) {
                           for (const GroupMember& member : members)
                               readAlone_.insert(member.node);
                           log_.Reason(result.fallBack);
                       }
                   });
                   // Each node as if it had been read alone, in the list's order.
                   for (size_t k = 0; k < result.nodes.size(); ++k)
                       Guard([&] { HandVisit(result.nodes[k], members[k].record); });
                   if (then)
                       then();
               });
}

void Station::Hand(const NodeOutcome& outcome)
{
    // The consumers in their order: the server upload, the log, the history, the
    // window's placement, the statistics, the alarms, the publisher; then any further one.
    const std::function<void(const NodeOutcome&)> consumers[] = {
        [this](const NodeOutcome& o) {
            if (const std::optional<quint16> value = o.Value())
                upload_->UploadValue(o.record, *value);
        },
        [this](const NodeOutcome& o) { LogReading(o); },
        [this](const NodeOutcome& o) { RecordRead(o); },
        placementConsumer,
        [this](const NodeOutcome& o) { statistics_.CountNode(o.section, o.requests, o.time, o.FailureReason()); },
        [this](const NodeOutcome& o) { JudgeAlarms(o); },
        [this](const NodeOutcome& o) {
            if (publisher_)
                PublishReading(o);
        },
    };
    for (const auto& consumer : consumers) {
        if (consumer)
            Guard([&] { consumer(outcome); });
    }
    readings_->Hand(outcome);
}

void Station::LogReading(const NodeOutcome& outcome)
{
    log_.ShowRead(outcome.stamp, outcome.reading.Message(), outcome.reading.colour);
}

// --- Manual access ---

BlockField Station::BlockRead(const QString& slave, const QString& start, const QString& quantity,
                              const QString& function, std::function<void(const QStringList& lines)> listed,
                              const ShowAs& showAs)
{
    // One press, one job: a press while the last read is in flight is not taken.
    if (blockReadJob_)
        return BlockField::None;
    if (!portOpen_) {
        Tell(QStringLiteral("Plese Open serial port"));
        return BlockField::None;
    }
    // The line is the run's while it goes: exactly while its tick runs.
    if (run_->Tick().isActive()) {
        Tell(QStringLiteral("Plese read after stop running"));
        return BlockField::None;
    }
    const BlockRequest request = CheckBlockRead(slave, start, quantity, function);
    if (request.refused != BlockField::None) {
        Tell(request.message);
        return request.refused;
    }
    blockReadJob_ = true;
    line_->Run(
        [request](ModbusLine& line) {
            if (IsBitCommand(request.function))
                return line.ReadBits(request.function, request.slave, request.start, request.quantity);
            return line.Read(request.function, request.slave, request.start, request.quantity);
        },
        [this, request, listed, showAs](LineResult result) {
            blockReadJob_ = false;
            statistics_.CountManual(result.requests, true, clock.Now());
            Guard([&] {
                QStringList lines;
                lastBlockRead_.ok = result.Ok();
                if (result.Ok()) {
                    // The values of the last read that succeeded stay for the write dialog;
                    // ReadValues holds registers, never bits.
                    if (!IsBitCommand(request.function))
                        for (int k = 0; k < request.quantity; ++k)
                            blockValues_[size_t(k)] = result.values[size_t(k)];
                    lastBlockRead_.function = request.function;
                    lastBlockRead_.start = request.start;
                    lastBlockRead_.values.assign(result.values.begin(), result.values.begin() + request.quantity);
                    lines = ListingLines(request.function, request.start, lastBlockRead_.values, showAs);
                } else {
                    lines.append(QStringLiteral("Data:read failure"));
                }
                if (listed)
                    listed(lines);
                for (const QString& line : lines)
                    log_.Plain(line);
                if (!result.Ok())
                    log_.Entry(clock.Stamp(StampForm::Failed), FailureText(result.Failure()), LogColour::Maroon);
            });
            // The listing goes to the history as one batch, however it ends.
            CommitHistory();
        });
    return BlockField::None;
}

void Station::ManualWrite(std::function<LineResult(ModbusLine&)> job, std::function<void(const LineResult&)> done)
{
    line_->Run(std::move(job), [this, done](LineResult result) {
        statistics_.CountManual(result.requests, false, clock.Now());
        if (done)
            done(result);
    });
}

void Station::WriteRegister(int slave, int reg, int value, std::function<void(const LineResult&)> done)
{
    ManualWrite([slave, reg, value](ModbusLine& line) { return line.Write(slave, reg, value); }, std::move(done));
}

void Station::WriteRegisters(int slave, int reg, const std::vector<quint16>& values,
                             std::function<void(const LineResult&)> done)
{
    ManualWrite([slave, reg, values](ModbusLine& line) { return line.WriteRegisters(slave, reg, values); },
                std::move(done));
}

void Station::WriteCoil(int slave, int coil, bool on, std::function<void(const LineResult&)> done)
{
    ManualWrite([slave, coil, on](ModbusLine& line) { return line.WriteCoil(slave, coil, on); }, std::move(done));
}

// --- Unattended start ---

void Station::AutoStart(bool force)
{
    if (!force && !settings_.autostart)
        return;
    if (NodeCount() == 0) {
        log_.Reason(QStringLiteral("Autostart: %1 holds no nodes; no run is started").arg(configPath_));
        return;
    }
    if (config_->ReadString(QStringLiteral("form"), QStringLiteral("port"), QString()).isEmpty()) {
        log_.Reason(QStringLiteral("Autostart: %1 stores no port; no run is started").arg(configPath_));
        return;
    }
    TryAutoStart();
}

Station::RunFields Station::AutoStartFields() const
{
    return {settings_.runNodePause.isEmpty() ? QStringLiteral("1") : settings_.runNodePause,
            settings_.runBatchPause.isEmpty() ? QStringLiteral("1") : settings_.runBatchPause,
            settings_.runHours.isEmpty() ? QStringLiteral("0") : settings_.runHours};
}

void Station::TryAutoStart()
{
    if (portOpen_ || portJob_)
        return;
    const RunFields fields = AutoStartFields();
    RunSettings checked;
    RunRefusal refusal = RunRefusal::None;
    if (const QString message = CheckRun(fields, checked, refusal); !message.isEmpty()) {
        log_.Reason(QStringLiteral("Autostart: ") + message);
        return;
    }
    const LineSettings line = settings_.line;
    const auto retry = [this](const QString& reason) {
        // One line per outage: a port that stays away is tried again quietly.
        if (!autoStartOutage_) {
            autoStartOutage_ = true;
            log_.Reason(QStringLiteral("Autostart: ") + reason + QStringLiteral("; trying again every 5 s"));
        }
        autoStartRetry_.start();
    };
    const bool begun = OpenLine(
        line,
        [this, fields] {
            if (autoStartOutage_) {
                autoStartOutage_ = false;
                log_.Plain(QStringLiteral("Autostart: %1 is open").arg(openPort_));
            }
            SelectMode(Mode::LocalRead, [this, fields] { StartRun(fields); });
        },
        retry);
    if (!begun && !portOpen_ && !portJob_)
        autoStartRetry_.start();
}

// --- Alarms ---

const Station::NodeAlarms* Station::Alarms(const QString& section) const
{
    const auto found = alarms_.constFind(section);
    return found == alarms_.cend() ? nullptr : &*found;
}

QString Station::UserName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

void Station::StepAlarms(const QString& section, bool communication, const AlarmEvent& event)
{
    const auto found = alarms_.find(section);
    if (found == alarms_.end())
        return;
    NodeAlarms& alarms = *found;
    AlarmRules rules = alarms.keys.rules;
    // The communication alarm has no delays of its own: its count is its delay.
    if (communication)
        rules = AlarmRules{0, 0, 0, rules.priority};
    const std::vector<AlarmTransition> made = StepAlarm(communication ? alarms.communication : alarms.value, rules,
                                                        event);
    if (made.empty())
        return;
    // Every transition goes into the alarm journal.
    const int node = int(sections_.indexOf(section));
    const QString name = node >= 1 && node <= MaxNodes ? nodes_[size_t(node)].node_name : section;
    for (const AlarmTransition& transition : made) {
        history_->Record(HistoryAlarm{transition.time, section, name, communication, TransitionName(transition.kind),
                                      transition.value, PriorityName(rules.priority), transition.user});
        // The operator's steps on the value's alarm reach the broker at once; raised and
        // cleared go with the readings.
        if (publisher_ && !communication && transition.kind != AlarmTransitionKind::Raised
            && transition.kind != AlarmTransitionKind::Cleared) {
            const AlarmState& alarm = alarms.value;
            const QString state = transition.kind == AlarmTransitionKind::Unshelved
                ? (alarm.active ? QStringLiteral("raised") : QStringLiteral("cleared"))
                : TransitionName(transition.kind);
            publisher_->PublishAlarm(
                section, QDateTime::fromMSecsSinceEpoch(transition.time), state,
                TransitionLine(name, false, rules.priority, transition, alarms.failingSince, alarms.failure).text,
                PriorityName(rules.priority), transition.user);
        }
    }
    emit AlarmTransitions(section, communication, made);
}

void Station::JudgeAlarms(const NodeOutcome& outcome)
{
    const auto found = alarms_.find(outcome.section);
    if (found == alarms_.end())
        return;
    NodeAlarms& alarms = *found;
    const qint64 now = outcome.time.toMSecsSinceEpoch();
    const NodeReading& reading = outcome.reading;
    // A failed read neither raises nor clears the value's alarm: it counts towards the
    // communication alarm.
    if (reading.readFailed && alarms.failedInRow == 0)
        alarms.failingSince = outcome.time;
    if (reading.readFailed)
        alarms.failure = outcome.FailureReason();
    AlarmEvent communication;
    communication.kind = AlarmEventKind::Judged;
    communication.time = now;
    communication.condition = CommunicationCondition(alarms.failedInRow, reading.readFailed,
                                                     alarms.keys.commAlarmAfter);
    StepAlarms(outcome.section, true, communication);
    if (reading.readFailed || reading.verdict == NodeVerdict::AlarmDataUnavailable)
        return;
    const NodeRecord& record = outcome.record;
    // In engineering units: a plain register's value and limits are its 16-bit ones.
    const double value = reading.engineering;
    const EngineeringLimits limits = LimitsOf(record);
    AlarmEvent judged;
    judged.kind = AlarmEventKind::Judged;
    judged.time = now;
    judged.value = value;
    judged.high = value > limits.upper;
    judged.condition = reading.verdict == NodeVerdict::Alarm;
    // An analog rule (set here or read from the device) may hold its alarm in a deadband.
    if (record.data_mode == 0 && record.alarm_mode != 2)
        judged.condition = AnalogCondition(judged.condition, value, limits.lower, limits.upper, alarms.value,
                                           alarms.keys.rules);
    StepAlarms(outcome.section, false, judged);
}

void Station::PublishReading(const NodeOutcome& outcome)
{
    // The alarm state the broker keeps is the station's alarm: with its delays and
    // deadband; nothing while it is shelved or the read says nothing of it.
    const NodeAlarms* alarms = Alarms(outcome.section);
    std::optional<bool> active;
    if (!outcome.reading.readFailed && outcome.reading.verdict != NodeVerdict::AlarmDataUnavailable && alarms
        && !alarms->value.shelved)
        active = alarms->value.active;
    publisher_->Publish(outcome, active, PriorityName(alarms ? alarms->keys.rules.priority : AlarmPriority::High));
}

void Station::TickAlarms()
{
    AlarmEvent tick;
    tick.kind = AlarmEventKind::Tick;
    tick.time = clock.Now().toMSecsSinceEpoch();
    for (const QString& section : alarms_.keys()) {
        StepAlarms(section, false, tick);
        StepAlarms(section, true, tick);
    }
}

void Station::AcknowledgeAlarm(const QString& section, bool communication, const QString& user)
{
    AlarmEvent event;
    event.kind = AlarmEventKind::Acknowledge;
    event.time = clock.Now().toMSecsSinceEpoch();
    event.user = user;
    StepAlarms(section, communication, event);
}

void Station::ShelveAlarm(const QString& section, bool communication, const QDateTime& until, const QString& user)
{
    AlarmEvent event;
    event.kind = AlarmEventKind::Shelve;
    event.time = clock.Now().toMSecsSinceEpoch();
    event.until = until.toMSecsSinceEpoch();
    event.user = user;
    StepAlarms(section, communication, event);
}

void Station::UnshelveAlarm(const QString& section, bool communication)
{
    AlarmEvent event;
    event.kind = AlarmEventKind::Unshelve;
    event.time = clock.Now().toMSecsSinceEpoch();
    StepAlarms(section, communication, event);
}

// --- History ---

void Station::StartHistory()
{
    historyRetention_ = HistoryDays(*config_);
    if (OpenHistory())
        RestoreAlarms();
}

void Station::RestoreAlarms()
{
    // An alarm that was active or unacknowledged when the station stopped is shown so,
    // marked as from before the restart, until a read judges it again.
    for (const HistoryAlarm& row : history_->Alarms(0, std::numeric_limits<qint64>::max())) {
        const auto found = alarms_.find(row.section);
        if (found == alarms_.end())
            continue;
        AlarmState& alarm = row.communication ? found->communication : found->value;
        if (row.transition == TransitionName(AlarmTransitionKind::Raised)) {
            alarm.active = true;
            alarm.unacknowledged = true;
            alarm.raisedAt = row.time;
            alarm.valueAtRaise = row.value;
            ++alarm.count;
        } else if (row.transition == TransitionName(AlarmTransitionKind::Cleared)) {
            alarm.active = false;
            alarm.clearedAt = row.time;
        } else if (row.transition == TransitionName(AlarmTransitionKind::Acknowledged)) {
            alarm.unacknowledged = false;
            alarm.acknowledgedAt = row.time;
            alarm.acknowledgedBy = row.user;
            alarm.count = 0;
        }
        alarm.condition = alarm.active;
        alarm.value = row.value;
        alarm.beforeRestart = alarm.active || alarm.unacknowledged;
    }
}

bool Station::OpenHistory()
{
    if (!history_->Open(workingFolder_))
        return false;
    // Also at start-up: a station restarted every day would otherwise never reach its
    // first daily clear.
    DeleteOldHistory();
    return true;
}

void Station::DeleteOldHistory()
{
    if (const std::optional<qint64> cutoff = RetentionCutoff(historyRetention_, clock.Now().toMSecsSinceEpoch()))
        history_->DeleteBefore(*cutoff);
}

void Station::HistoryDailyClear()
{
    if (history_->IsOpen())
        DeleteOldHistory();
    else
        OpenHistory();
}

void Station::OnDailyClear()
{
    emit DailyClear();
    HistoryDailyClear();
}

void Station::CommitHistory()
{
    history_->Commit();
}

void Station::RecordRead(const NodeOutcome& outcome)
{
    if (!history_->IsOpen() || outcome.node < 1 || outcome.node > MaxNodes)
        return;
    const NodeReading& reading = outcome.reading;
    // The record and the section as they were when the visit began.
    const NodeRecord& record = outcome.record;
    const QString reason = outcome.FailureReason();
    // The read with the two lines the log showed for it, in one record.
    // The engineering value, and the registers it came from where they say more than it
    // (not for a plain register, whose row stays as it always was).
    HistoryRead read{outcome.time.toMSecsSinceEpoch(), outcome.section, record.node_name, record.node,
                     record.address, outcome.Engineering(), ReadVerdict(reading), reason, {}};
    if (!reading.readFailed && !IsPlainRegister(record.value))
        read.raw = reading.registers;
    history_->RecordRead(read, outcome.stamp, reading.Message(), reading.colour.rgb() & 0xFFFFFF);
}

void Station::RecordLogLine(const QString& line, const QColor& colour)
{
    if (history_->IsOpen())
        history_->Record(HistoryLine{clock.Now().toMSecsSinceEpoch(), line, colour.rgb() & 0xFFFFFF});
}

// --- Publishing ---

void Station::StartPublishing()
{
    MqttSettings settings;
    QString error;
    switch (ReadMqttSettings(*config_, settings, error)) {
    case MqttConfig::Off: return;
    case MqttConfig::Refused:
        log_.Entry(clock.Stamp(StampForm::Failed), QStringLiteral("MQTT unavailable: ") + error, LogColour::Maroon);
        return;
    case MqttConfig::On: break;
    }
    publisher_ = std::make_unique<MqttPublisher>(settings);
    connect(publisher_.get(), &MqttPublisher::Connected, this,
            [this](const QString& hostPort) { log_.Plain(QStringLiteral("MQTT connected to ") + hostPort); });
    connect(publisher_.get(), &MqttPublisher::Unavailable, this, [this](const QString& reason) {
        log_.Entry(clock.Stamp(StampForm::Failed), QStringLiteral("MQTT unavailable: ") + reason, LogColour::Maroon);
    });
    connect(publisher_.get(), &MqttPublisher::Dropped, this, [this](qint64 count) {
        log_.Entry(clock.Stamp(StampForm::Failed),
                   QStringLiteral("MQTT queue full: %1 oldest messages dropped").arg(count), LogColour::Maroon);
    });
    connect(publisher_.get(), &MqttPublisher::Refused, this, [this](const QString& what) {
        log_.Entry(clock.Stamp(StampForm::Failed), QStringLiteral("MQTT message not sent: ") + what, LogColour::Maroon);
    });
    publisher_->Start();
}
