#include "polling/RunScheduler.h"

#include "base/Convert.h"
#include "config/NodeRecord.h"

#include <QScopeGuard>
#include <algorithm>
#include <limits>
#include <utility>

std::optional<quint32> CheckRunField(const RunField& field, QString& message)
{
    // The longest interval the run's timers count.
    constexpr qint64 longestInterval = std::numeric_limits<quint32>::max();
    if (field.text.isEmpty()) {
        message = field.name + QStringLiteral(" cannot be empty");
        return std::nullopt;
    }
    const qint64 value = StrToInt(field.text);
    const qint64 largest = longestInterval / field.msPerUnit;
    if (value < 0 || value > largest) {
        message = QStringLiteral("%1 error Please input 0 ~ %2").arg(field.name).arg(largest);
        return std::nullopt;
    }
    return quint32(value * field.msPerUnit);
}

RunScheduler::RunScheduler(Owner owner, QObject* parent)
    : QObject(parent), owner_(std::move(owner)), tick_(this), nodePause_(this), batchPause_(this), runTime_(this)
{
    tick_.setObjectName(QStringLiteral("runTick"));
    tick_.setInterval(300);
    // The run's pace is measured against this tick.
    tick_.setTimerType(Qt::PreciseTimer);
    nodePause_.setObjectName(QStringLiteral("nodePause"));
    nodePause_.setInterval(5000);
    batchPause_.setObjectName(QStringLiteral("batchPause"));
    batchPause_.setInterval(1000);
    runTime_.setObjectName(QStringLiteral("runTime"));
    runTime_.setInterval(0);
    connect(&tick_, &QTimer::timeout, this, &RunScheduler::OnTick);
    connect(&nodePause_, &QTimer::timeout, this, &RunScheduler::OnNodePause);
    connect(&batchPause_, &QTimer::timeout, this, &RunScheduler::OnBatchPause);
    connect(&runTime_, &QTimer::timeout, this, &RunScheduler::OnRunTime);
}

int RunScheduler::Nodes() const
{
    return std::clamp(owner_.nodeCount ? owner_.nodeCount() : 0, 0, MaxNodes);
}

void RunScheduler::SetTickMs(int ms)
{
    tick_.setInterval(ms);
    // At 0 the tick runs once each time the run can go on, never spinning while a visit
    // or a pause holds it.
    tick_.setSingleShot(ms == 0);
}

void RunScheduler::Again()
{
    if (running_ && tick_.isSingleShot())
        tick_.start();
}

void RunScheduler::Start(const RunSettings& settings)
{
    if (running_)
        return;
    settings_ = settings;
    running_ = true;
    ++runId_;
    tick_.start();
    if (settings.runTimeMs != 0)
        runTime_.Arm(settings.runTimeMs);
    nodeGate_ = true;
    batchGate_ = true;
    current_ = 1;
}

void RunScheduler::Stop()
{
    if (!running_)
        return;
    running_ = false;
    nodePause_.stop();
    tick_.stop();
    runTime_.stop();
    emit Ended();
}

void RunScheduler::OnRunTime()
{
    Stop();
}

void RunScheduler::OnTick()
{
    // What the tick recorded is committed as one batch, however it ends.
    const auto commit = qScopeGuard([this] {
        if (owner_.commit)
            owner_.commit();
    });
    // The gate stays closed while a visit is in flight, and while a change of mode
    // waits for the line: such ticks do nothing.
    if (visiting_) {
        missedTick_ = true;
        return;
    }
    if (owner_.held && owner_.held())
        return;
    if (!batchGate_)
        return;
    batchPause_.stop();
    if (!nodeGate_)
        return;
    nodePause_.stop();

    const int n = Nodes();
    if (current_ >= 1 && current_ <= n && owner_.takesPart(current_)) {
        nodeGate_ = false;
        visiting_ = true;
        const int run = runId_;
        const int last = owner_.visitEnd ? std::clamp(owner_.visitEnd(current_), current_, n) : current_;
        // The visit's outcome is handed on like any other, also after a Stop; the run
        // goes on from it only when it is still the run that made the visit.
        owner_.visit(current_, [this, run, last] {
            visiting_ = false;
            const bool missed = std::exchange(missedTick_, false);
            if (running_ && run == runId_) {
                current_ = last;
                AfterVisit();
            }
            if (owner_.commit)
                owner_.commit();
            if (missed && running_ && run == runId_ && tick_.isActive()) {
                tick_.start();
                OnTick();
            } else if (run == runId_) {
                Again();
            }
        });
        return;
    }
    AfterVisit();
    Again();
}

void RunScheduler::OnNodePause()
{
    nodeGate_ = true;
    Again();
}

void RunScheduler::OnBatchPause()
{
    batchGate_ = true;
    Again();
}

void RunScheduler::Pause(RunTimer& timer, bool& gate, quint32 ms, bool closeGate)
{
    if (ms == 0) {
        gate = true;
        return;
    }
    timer.Arm(ms);
    if (closeGate)
        gate = false;
}

void RunScheduler::AfterVisit()
{
    // The pause counts from the end of the read; after a node that was not read the
    // gate is still open, so the next tick stops the node pause again and moves on.
    Pause(nodePause_, nodeGate_, settings_.nodePauseMs, false);
    ++current_;
    if (current_ > Nodes()) {
        Pause(batchPause_, batchGate_, settings_.batchPauseMs, true);
        nodeGate_ = true;
        current_ = 1;
    }
}
