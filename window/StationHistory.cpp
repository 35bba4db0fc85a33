// The station's side of the history: what the log and the node read record, the batch
// of each tick and block read, the retention, and the node list's "Trend…".
#include "history/HistoryStore.h"
#include "history/Retention.h"
#include "history/Verdict.h"
#include "polling/LogColours.h"
#include "polling/Readings.h"
#include "window/MainWindow.h"
#include "window/NodeListBox.h"
#include "window/NodeListMenu.h"
#include "window/StationWindows.h"
#include "window/TrendWindow.h"

void MainWindow::ConnectHistoryHandlers()
{
    History = std::make_unique<HistoryStore>();
    connect(History.get(), &HistoryStore::Unavailable, this, [this](const QString& reason) {
        LogEntry(Stamp(StampForm::Failed), QStringLiteral("History unavailable: ") + reason, LogColour::Maroon);
    });
    nodeListMenu = new NodeListMenu(nodeList, this);
    connect(nodeListMenu, &NodeListMenu::TrendRequested, this,
            [this](int item) { Guard([this, item] { OpenTrend(item); }); });
}

void MainWindow::StartHistory()
{
    HistoryRetention = HistoryDays(*ConfigFile);
    OpenHistory();
}

bool MainWindow::OpenHistory()
{
    if (!History->Open(CurrentDirectory()))
        return false;
    // Also at start-up: a station restarted every day would otherwise never reach its
    // first daily clear.
    DeleteOldHistory();
    return true;
}

void MainWindow::DeleteOldHistory()
{
    if (const std::optional<qint64> cutoff = RetentionCutoff(HistoryRetention, HistoryNow().toMSecsSinceEpoch()))
        History->DeleteBefore(*cutoff);
}

void MainWindow::HistoryDailyClear()
{
    if (History->IsOpen())
        DeleteOldHistory();
    else
        OpenHistory();
}

void MainWindow::CommitHistory()
{
    History->Commit();
}

QDateTime MainWindow::HistoryNow() const
{
    if (!seams.date && !seams.time)
        return QDateTime::currentDateTime();
    return QDateTime(seams.date ? seams.date() : QDate::currentDate(),
                     seams.time ? seams.time() : QTime::currentTime());
}

void MainWindow::RecordRead(const NodeOutcome& outcome)
{
    if (!History->IsOpen() || outcome.node < 1 || outcome.node > MaxNodes)
        return;
    // The record and the section as they were when the visit began.
    const NodeRecord& record = outcome.record;
    const NodeReading& reading = outcome.reading;
    // Why a failed read failed: its own register's request, or no request at all for a
    // function code the line does not read.
    QString reason;
    if (reading.readFailed)
        reason = outcome.requests.empty() ? QStringLiteral("function code %1 is not read").arg(record.command)
                                          : FailureText(outcome.requests.front());
    History->Record(HistoryRead{
        outcome.time.toMSecsSinceEpoch(), outcome.section, record.node_name, record.node, record.address,
        reading.readFailed ? std::nullopt : std::optional<quint16>(reading.value), ReadVerdict(reading), reason});
}

void MainWindow::RecordLogLine(const QString& line, const QColor& colour)
{
    if (History->IsOpen())
        History->Record(HistoryLine{HistoryNow().toMSecsSinceEpoch(), line, colour.rgb() & 0xFFFFFF});
}

void MainWindow::OpenTrend(int item)
{
    const int node = item + 1;
    if (item < 0 || node >= SectionList.size() || node > MaxNodes)
        return;
    const NodeRecord& record = NodeTable[size_t(node)];
    TrendNode trend{{SectionList[node], record.node, record.address}, record.node_name, std::nullopt, std::nullopt};
    if (record.alarm_mode == 0 && record.data_mode == 0) {
        trend.lowerLimit = record.lower_limit;
        trend.upperLimit = record.upper_limit;
    }
    auto* window = new TrendWindow(
        trend, History.get(), [this] { return HistoryNow(); }, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    KeepAboveMainWindow(window, this);
    window->modal = seams.modal;
    window->show();
}
