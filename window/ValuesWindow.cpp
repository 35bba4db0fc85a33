/*
 * Keeps the latest reading of every station node in a table model and shows it in a sortable
 * window with a Copy button. Readings arrive by signal, are stored by section name rather than by
 * row, and reach the view through a change notice for that row. A reload of the nodes rebuilds the
 * rows but carries over the readings of sections that remain. The cells are worked out on demand,
 * with a separate sort role so that numbers, times and verdicts order by meaning rather than by
 * their text.
 */
#include "window/ValuesWindow.h"

#include "polling/LogColours.h"
#include "station/Station.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// Indexed by column number in headerData, so the order here must follow the model's column
// numbers.
const char* const Headers[ValuesModel::Columns] = {"Node", "Value", "Verdict", "Time", "Last failure"};

QString TimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Failed and alarm-data-unavailable verdicts share maroon through the default case.
QColor VerdictColour(NodeVerdict verdict)
{
    switch (verdict) {
    case NodeVerdict::Normal: return LogColour::Green;
    case NodeVerdict::Alarm: return LogColour::Red;
    default: return LogColour::Maroon;
    }
}

// The verdicts that need the operator first when sorted ascending.
int VerdictWeight(NodeVerdict verdict)
{
    switch (verdict) {
    case NodeVerdict::Failed: return 0;
    case NodeVerdict::Alarm: return 1;
    case NodeVerdict::AlarmDataUnavailable: return 2;
    case NodeVerdict::Normal: return 3;
    }
    return 4;
}

} // namespace

ValuesModel::ValuesModel(Station& station, QObject* parent) : QAbstractTableModel(parent), station_(station)
{
    Reload();
    connect(&station_, &Station::NodesLoaded, this, &ValuesModel::Reload);
    connect(&station_.NodeReadings(), &Readings::NodeRead, this, &ValuesModel::Read);
}

// Row r stands for node r + 1, since the station counts nodes from 1. The names are copied, so a
// renamed node shows its new name only after the next reload.
void ValuesModel::Reload()
{
    beginResetModel();
    sections_.clear();
    names_.clear();
    QHash<QString, Last> kept;
    for (int node = 1; node <= station_.NodeCount(); ++node) {
        const QString& section = station_.Sections()[node];
        sections_.push_back(section);
        names_.push_back(station_.Nodes()[size_t(node)].node_name);
        // Only sections still present are copied over: with readings for A and B and a new list of
        // B and C, B keeps its reading, C starts blank and A's is forgotten.
        if (const auto found = last_.constFind(section); found != last_.cend())
            kept.insert(section, *found);
    }
    last_ = std::move(kept);
    endResetModel();
}

// Good and failed reads fill different fields. After a good 5 at 10:00 and a failure at 10:01,
// Value still shows 5 while Time and Last failure show 10:01; a good read at 10:02 moves Time on
// and leaves the failure standing.
void ValuesModel::Read(const NodeOutcome& outcome)
{
    const auto row = std::find(sections_.begin(), sections_.end(), outcome.section);
    // A reading for a section not in the table is dropped before last_ is touched, because the
    // operator[] below would add an entry for it.
    if (row == sections_.end())
        return;
    Last& last = last_[outcome.section];
    // A failed read keeps the last value seen; its verdict and reason say it failed.
    if (const std::optional<double> engineering = outcome.Engineering()) {
        last.engineering = engineering;
        last.valueText = outcome.reading.valueText;
    } else {
        last.failure = outcome.FailureReason();
        last.failureTime = outcome.time;
    }
    last.verdict = outcome.reading.verdict;
    last.time = outcome.time;
    const int r = int(row - sections_.begin());
    // A read cannot change the node's name, so the notice starts at Value.
    emit dataChanged(index(r, Value), index(r, Failure));
}

int ValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(sections_.size());
}

int ValuesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QString ValuesModel::VerdictWord(NodeVerdict verdict)
{
    switch (verdict) {
    case NodeVerdict::Normal: return QStringLiteral("normal");
    case NodeVerdict::Alarm: return QStringLiteral("alarm");
    case NodeVerdict::Failed: return QStringLiteral("failed");
    case NodeVerdict::AlarmDataUnavailable: return QStringLiteral("alarm data unavailable");
    }
    return QString();
}

QVariant ValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const size_t row = size_t(index.row());
    // A node not read yet gets a default entry here, without one being added to the hash.
    const Last last = last_.value(sections_[row]);
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return column == Value ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (column == Verdict && last.verdict) {
        // A coloured mark; the word is what a screen reader says and what Copy gives.
        if (role == Qt::ForegroundRole)
            return VerdictColour(*last.verdict);
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return VerdictWord(*last.verdict);
        if (role == Qt::DisplayRole)
            return QStringLiteral("\u25A0 ") + VerdictWord(*last.verdict);
        if (role == SortRole)
            return VerdictWeight(*last.verdict);
    }
    if (role == SortRole) {
        switch (column) {
        // A node without a value sorts below any real reading, so it comes first in ascending
        // order.
        case Value: return last.engineering ? QVariant(*last.engineering) : QVariant(-std::numeric_limits<double>::max());
        // Reached only when there is no verdict yet; 4 puts such rows after normal ones, which
        // weigh 3.
        case Verdict: return 4;
        case Time: return last.time.isValid() ? last.time.toMSecsSinceEpoch() : qint64(-1);
        case Failure: return last.failureTime.isValid() ? last.failureTime.toMSecsSinceEpoch() : qint64(-1);
        default: break;
        }
    }
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    // The sort role gets here only for the Node column, which therefore sorts by name.
    switch (column) {
    case Node: return names_[row];
    case Value: return last.valueText;
    case Time: return last.time.isValid() ? TimeText(last.time) : QString();
    case Failure: return last.failure.isEmpty() ? QString() : TimeText(last.failureTime) + QLatin1Char(' ') + last.failure;
    default: return QString();
    }
}

QVariant ValuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(Headers[section]);
}

ValuesWindow::ValuesWindow(ValuesModel* model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model)
{
    setObjectName(QStringLiteral("ValuesWindow"));
    setWindowTitle(QStringLiteral("Values"));
    table_ = new SortableTable(model_, ValuesModel::SortRole, this);
    table_->setObjectName(QStringLiteral("ValuesTable"));

    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(QStringLiteral("ValuesCopy"));
    connect(copy_, &QPushButton::clicked, this, &ValuesWindow::CopyClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(820, 420);
    table_->setColumnWidth(ValuesModel::Node, 160);
    table_->setColumnWidth(ValuesModel::Value, 120);
    table_->setColumnWidth(ValuesModel::Verdict, 110);
    table_->setColumnWidth(ValuesModel::Time, 150);
}

void ValuesWindow::SortBy(int column)
{
    table_->SortBy(column);
}

QString ValuesWindow::TableText() const
{
    return table_->Text([](const QModelIndex& cell) {
        // The verdict's display text begins with the square mark, so its plain word is taken
        // instead; it is empty for a node not read yet.
        return (cell.column() == ValuesModel::Verdict ? cell.data(Qt::AccessibleTextRole) : cell.data()).toString();
    });
}

void ValuesWindow::CopyClick()
{
    QApplication::clipboard()->setText(TableText());
}
