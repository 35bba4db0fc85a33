/*
 * Shows the link's counters as a live table. The model copies the node list but reads the counters
 * from LinkStatistics at each data() call, so Refresh mainly decides what to tell the views: a
 * reset when the rows change, dataChanged when only the revision moved. The window's timer calls
 * Refresh, and SortableTable sorts by the raw values given under SortRole while showing the
 * formatted ones. The LinkStatistics object is held by reference and must outlive both model and
 * window.
 */
#include "window/StatisticsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Indexed by column number, so the order must match the Column enum.
const char* const Headers[StatisticsModel::Columns] = {"Node",      "Requests",  "Good",        "No answer",
                                                       "CRC error", "Exception", "Wrong reply", "Last ms",
                                                       "Min ms",    "Mean ms",   "Max ms",      "Last failure"};

QString Ms(double us)
{
    // Microseconds in, milliseconds with one decimal out: 12345 becomes "12.3".
    return QString::number(us / 1000.0, 'f', 1);
}

} // namespace

StatisticsModel::StatisticsModel(LinkStatistics& statistics, std::function<std::vector<StatisticsNode>()> nodes,
                                 QObject* parent)
    : QAbstractTableModel(parent), statistics_(statistics), nodesOf_(std::move(nodes))
{
    // The node list, line flag and revision are taken together as the baseline that Refresh
    // compares against.
    nodes_ = nodesOf_();
    lineShown_ = statistics_.LineShown();
    revision_ = statistics_.Revision();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const
{
    // Node rows come first, then one or two fixed rows. With 3 nodes, rows 0 to 2 are nodes, row 3
    // is manual access and row 4, present only while lineShown_ is set, is the line.
    return parent.isValid() ? 0 : int(nodes_.size()) + (lineShown_ ? 2 : 1);
}

int StatisticsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

const LinkCounters& StatisticsModel::CountersOf(int row) const
{
    // Node counters are looked up by section, not by row, so a reordered list still finds the
    // right ones. NameOf must split the rows in the same way.
    if (row < int(nodes_.size()))
        return statistics_.Node(nodes_[size_t(row)].section);
    return row == int(nodes_.size()) ? statistics_.Manual() : statistics_.Line();
}

QString StatisticsModel::NameOf(int row) const
{
    if (row < int(nodes_.size()))
        return nodes_[size_t(row)].name;
    return row == int(nodes_.size()) ? LinkStatistics::ManualRow() : LinkStatistics::LineRow();
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Node || index.column() == LastFailure ? QVariant()
                                                                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    const bool sorting = role == SortRole;
    const LinkCounters& c = CountersOf(index.row());
    // Sorting needs the number itself: as text, "10" would come before "9".
    auto count = [sorting](quint64 n) { return sorting ? QVariant(n) : QVariant(QString::number(n)); };
    // A time cell stays empty while its row has no good read; it sorts first.
    auto time = [sorting, &c](double us) {
        // -1 lies below any real time, which puts rows without times first in ascending order.
        if (!c.HasTimes())
            return sorting ? QVariant(-1.0) : QVariant(QString());
        return sorting ? QVariant(us) : QVariant(Ms(us));
    };
    switch (index.column()) {
    case Node: return NameOf(index.row());
    case Requests: return count(c.requests);
    case Good: return count(c.good);
    case NoAnswer: return count(c.noAnswer);
    case CrcError: return count(c.crcError);
    case Exception: return count(c.exception);
    case WrongReply: return count(c.wrongReply);
    case LastMs: return time(double(c.lastUs));
    case MinMs: return time(double(c.minUs));
    case MeanMs: return time(c.MeanUs());
    case MaxMs: return time(double(c.maxUs));
    case LastFailure:
        // Sorts by the moment of the failure, not by its text; rows without a failure get -1 and
        // come before them.
        if (sorting)
            return c.lastFailure.isEmpty() ? qint64(-1) : c.lastFailureTime.toMSecsSinceEpoch();
        if (c.lastFailure.isEmpty())
            return QString();
        return c.lastFailureTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(' ') + c.lastFailure;
    default: return {};
    }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(Headers[section]);
}

void StatisticsModel::Refresh()
{
    std::vector<StatisticsNode> nodes = nodesOf_();
    // A changed list or line row can alter the row count and the meaning of each row, which
    // dataChanged cannot express, so the model is reset. The revision is stored as well, so the
    // next call does not announce the same counters again.
    if (nodes != nodes_ || lineShown_ != statistics_.LineShown()) {
        beginResetModel();
        nodes_ = std::move(nodes);
        lineShown_ = statistics_.LineShown();
        revision_ = statistics_.Revision();
        endResetModel();
        return;
    }
    // Without this test every timer tick would make the views repaint and the proxy examine the
    // rows again.
    if (revision_ == statistics_.Revision())
        return;
    revision_ = statistics_.Revision();
    // Starts at Requests because names come from nodes_, which is unchanged here. There is at
    // least the manual row, so rowCount() - 1 is valid.
    emit dataChanged(index(0, Requests), index(rowCount() - 1, LastFailure));
}

StatisticsWindow::StatisticsWindow(LinkStatistics& statistics, std::function<std::vector<StatisticsNode>()> nodes,
                                   int responseTimeoutMs, QWidget* parent)
    : QWidget(parent, Qt::Window), statistics_(statistics)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    // The model is built before the table, whose proxy takes it as its source. Both are children
    // of the window and go with it.
    model_ = new StatisticsModel(statistics, std::move(nodes), this);
    table_ = new SortableTable(model_, StatisticsModel::SortRole, this);
    table_->setObjectName(QStringLiteral("StatisticsTable"));

    timeout_ = new QLabel(QStringLiteral("Response time-out: %1 ms").arg(responseTimeoutMs), this);
    timeout_->setObjectName(QStringLiteral("StatisticsTimeout"));
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    reset_->setObjectName(QStringLiteral("StatisticsReset"));
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(QStringLiteral("StatisticsCopy"));
    connect(reset_, &QPushButton::clicked, this, &StatisticsWindow::ResetClick);
    connect(copy_, &QPushButton::clicked, this, &StatisticsWindow::CopyClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(timeout_);
    buttons->addStretch();
    buttons->addWidget(reset_);
    buttons->addWidget(copy_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(980, 420);
    // Widths are fitted once to the contents at opening; later refreshes leave them alone, so
    // columns do not jump while being read.
    table_->resizeColumnsToContents();

    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMs);
    // The timer belongs to the window, so refreshing ends when the window is destroyed.
    connect(refresh_, &QTimer::timeout, model_, &StatisticsModel::Refresh);
    refresh_->start();
}

void StatisticsWindow::SortBy(int column)
{
    table_->SortBy(column);
}

void StatisticsWindow::ResetClick()
{
    statistics_.Reset();
    // Refreshes at once instead of leaving the old counts for up to 250 ms.
    model_->Refresh();
}

QString StatisticsWindow::TableText() const
{
    return table_->Text();
}

void StatisticsWindow::CopyClick()
{
    QApplication::clipboard()->setText(TableText());
}
