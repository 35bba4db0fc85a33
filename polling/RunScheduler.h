#pragma once
// The run: which node is visited when. Every 300 ms the tick visits the next node that
// takes part, in file order; after a visit the node pause must pass before the next
// one, after the last node the batch pause before the first again; the total run time
// (0: none) ends the run. The pauses and the run time are given at Start and hold for
// the whole run (the window locks its fields meanwhile).
//
// No window and no line: the scheduler asks its owner to visit a node and is told when
// the visit has ended (its outcome handed on meanwhile). A tick that falls due during a
// visit is given once when the visit ends, as a timer gives a tick it could not deliver.
// Everything runs on the thread that made it.
#include "polling/RunTimer.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

struct RunSettings {
    quint32 nodePauseMs = 1000;
    quint32 batchPauseMs = 1000;
    quint32 runTimeMs = 0; // 0: until Stop
};

// One of the run's three fields: its text, what one of its units lasts, its name in
// the messages ("Running interval of a single node").
struct RunField {
    QString text;
    qint64 msPerUnit;
    QString name;
};
constexpr qint64 MsPerSecond = 1000;
constexpr qint64 MsPerHour = 3600000;
// The field's milliseconds; empty with `message` saying what is wrong ("... cannot be
// empty", "... error Please input 0 ~ N"). Throws the conversion error for a text that
// is not a number.
std::optional<quint32> CheckRunField(const RunField& field, QString& message);

class RunScheduler : public QObject {
    Q_OBJECT
public:
    // What the scheduler needs of its owner.
    struct Owner {
        // The number of nodes the tick walks over, asked afresh at every tick.
        std::function<int()> nodeCount;
        // Whether node n (1-based) takes part in the run.
        std::function<bool(int node)> takesPart;
        // Visits node n; `done` must be called once when its outcome has been handed on.
        std::function<void(int node, std::function<void()> done)> visit;
        // A change of mode waits for the line: ticks meanwhile do nothing.
        std::function<bool()> held;
        // After each tick and each visit's end: what they recorded is committed.
        std::function<void()> commit;
        // The last node the visit of `node` serves, asked just before it: a coalesced
        // read serves the nodes after it too, and the run goes on after the last of
        // them. Unset: every visit serves its own node.
        std::function<int(int node)> visitEnd;
    };

    explicit RunScheduler(Owner owner, QObject* parent = nullptr);

    // Starts a run from the first node; nothing happens during a run.
    void Start(const RunSettings& settings);
    // The tick's interval in ms (300 unless the operator's tick_ms says otherwise); 0:
    // the next visit as soon as the line is free, and as soon as a pause has passed.
    void SetTickMs(int ms);
    // Ends the run; a visit in flight ends and is handed on, but the run does not go on.
    void Stop();
    bool Running() const { return running_; }
    // A visit of this scheduler is in flight.
    bool Visiting() const { return visiting_; }
    int CurrentNode() const { return current_; }
    // The node pause and the batch pause have passed (or were 0).
    bool NodeGate() const { return nodeGate_; }
    bool BatchGate() const { return batchGate_; }
    const RunSettings& Settings() const { return settings_; }

    // The tick and its three companions; tests give their ticks by hand.
    QTimer& Tick() { return tick_; }
    RunTimer& NodePause() { return nodePause_; }
    RunTimer& BatchPause() { return batchPause_; }
    RunTimer& RunTime() { return runTime_; }
    void OnTick();
    void OnNodePause();
    void OnBatchPause();
    void OnRunTime();

signals:
    // The run has ended: by Stop, by the run time, or by its owner.
    void Ended();

private:
    void AfterVisit();
    // With a tick of 0: the next tick now, after the events waiting.
    void Again();
    void Pause(RunTimer& timer, bool& gate, quint32 ms, bool closeGate);
    int Nodes() const;

    Owner owner_;
    RunSettings settings_;
    QTimer tick_;
    RunTimer nodePause_;
    RunTimer batchPause_;
    RunTimer runTime_;
    bool running_ = false;
    int current_ = 0;
    bool nodeGate_ = false;
    bool batchGate_ = false;
    bool visiting_ = false;
    bool missedTick_ = false;
    // Counts runs, so that a visit's end goes on only with the run that made it.
    int runId_ = 0;
};
