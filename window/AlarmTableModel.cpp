/*
 * Presents the station's listed alarms as table rows. A row holds only the alarm's key and its
 * node's place; the cells are read from the station at the time the view asks for them. Rebuild
 * makes all the rows, Changed adds, repaints or removes one, and ValueRead repaints one column.
 * Each change of rows_ must be followed by Index, because RowOf finds rows through the hash and
 * not by a search.
 */
#include "window/AlarmTableModel.h"

#include "alarms/AlarmList.h"
#include "station/Station.h"

#include <QColor>
#include <QFont>

namespace {

const Station::NodeAlarms* AlarmsOf(const Station& station, const QString& section)
{
    return station.Alarms(section);
}

const AlarmState* StateOf(const Station& station, const AlarmRowKey& key)
{
    const Station::NodeAlarms* alarms = AlarmsOf(station, key.section);
    // Null means that the station has no alarms for the section; callers take that as not listed.
    if (!alarms)
        return nullptr;
    return key.communication ? &alarms->communication : &alarms->value;
}

QColor PriorityColour(AlarmPriority priority)
{
    switch (priority) {
    case AlarmPriority::Critical: return QColor(0xD0, 0x00, 0x00);
    case AlarmPriority::High: return QColor(0xFF, 0x8C, 0x00);
    case AlarmPriority::Medium: return QColor(0xFF, 0xD7, 0x00);
    case AlarmPriority::Low: return QColor(0x87, 0xCE, 0xEB);
    }
    // An invalid colour for a value outside the four cases.
    return {};
}

} // namespace

AlarmTableModel::AlarmTableModel(const Station& station, QObject* parent) : QAbstractTableModel(parent), station_(station)
{
    Rebuild();
}

QString AlarmTableModel::HashKey(const AlarmRowKey& key)
{
    // The two alarms of a node need different hash keys: section "N1" gives "N1" for the value and
    // "N1/communication" for the communication.
    return key.communication ? key.section + QStringLiteral("/communication") : key.section;
}

void AlarmTableModel::Index()
{
    // An insertion or a removal shifts the number of each row after it, so the whole map is made
    // again.
    rowOf_.clear();
    for (size_t k = 0; k < rows_.size(); ++k)
        rowOf_.insert(HashKey(rows_[k].key), int(k));
}

void AlarmTableModel::Rebuild()
{
    beginResetModel();
    rows_.clear();
    const QStringList& sections = station_.Sections();
    // Nodes go in ascending order, the value alarm before the communication alarm. Place relies on
    // this order to find where a new row belongs.
    for (int node = 1; node <= station_.NodeCount(); ++node) {
        const Station::NodeAlarms* alarms = AlarmsOf(station_, sections[node]);
        if (!alarms)
            continue;
        if (Listed(alarms->value))
            rows_.push_back({{sections[node], false}, node});
        if (Listed(alarms->communication))
            rows_.push_back({{sections[node], true}, node});
    }
    Index();
    endResetModel();
}

int AlarmTableModel::RowOf(const AlarmRowKey& key) const
{
    return rowOf_.value(HashKey(key), -1);
}

// Finds the first row that must stand after the new one. With value rows of nodes 1 and 3, a
// communication row of node 1 gets place 1, a row of node 2 also 1, and a communication row of
// node 3 gets 2, the end.
int AlarmTableModel::Place(int node, bool communication) const
{
    const auto after = std::find_if(rows_.cbegin(), rows_.cend(), [node, communication](const Row& row) {
        return row.node > node || (row.node == node && communication < row.key.communication);
    });
    return int(after - rows_.cbegin());
}

void AlarmTableModel::Changed(const QString& section, bool communication)
{
    const AlarmRowKey key{section, communication};
    const AlarmState* state = StateOf(station_, key);
    const int row = RowOf(key);
    // What the list shows and what the station says now decide the step: both yes repaints the
    // row, only a row removes it, only a listed alarm inserts it, and neither does nothing.
    const bool listed = state && Listed(*state);
    if (row >= 0 && listed) {
        emit dataChanged(index(row, 0), index(row, Columns - 1));
    } else if (row >= 0) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        // The map is renewed before endRemoveRows, since views react to that call at once and may
        // ask for RowOf.
        Index();
        endRemoveRows();
    } else if (listed) {
        const int node = int(station_.Sections().indexOf(section));
        // indexOf gives -1 for a section that is not in the list, and place 0 belongs to no node.
        if (node < 1)
            return;
        const int place = Place(node, communication);
        beginInsertRows({}, place, place);
        rows_.insert(rows_.begin() + place, Row{key, node});
        Index();
        endInsertRows();
    }
}

void AlarmTableModel::ValueRead(const QString& section)
{
    // Both alarms of a node show its current value, so up to two rows are told.
    for (const bool communication : {false, true}) {
        const int row = RowOf({section, communication});
        if (row >= 0)
            emit dataChanged(index(row, Current), index(row, Current), {Qt::DisplayRole});
    }
}

int AlarmTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

bool AlarmTableModel::Unacknowledged(const Row& row) const
{
    const AlarmState* state = StateOf(station_, row.key);
    return state && state->unacknowledged;
}

QString AlarmTableModel::Text(const Row& row, int column) const
{
    const Station::NodeAlarms* alarms = AlarmsOf(station_, row.key.section);
    // row.node was stored when the row was made; it is checked against the present node count
    // before it indexes the nodes.
    if (!alarms || row.node < 1 || row.node > station_.NodeCount())
        return QString();
    const AlarmState& state = row.key.communication ? alarms->communication : alarms->value;
    const NodeRecord& record = station_.Nodes()[size_t(row.node)];
    switch (column) {
    case Priority: return PriorityName(alarms->keys.rules.priority);
    case State: return StateText(state);
    case Node: return record.node_name;
    case Rule:
        return row.key.communication ? CommunicationRuleText(alarms->failingSince, alarms->failure)
                                     : RuleText(record);
    case ValueAtRaise: return row.key.communication ? QString() : ValueText(record, state.valueAtRaise);
    case Current: return ValueText(record, alarms->value.value);
    case Raised: return MomentText(state.raisedAt);
    // An active alarm leaves the cell empty, whatever clearedAt holds.
    case Cleared: return state.active ? QString() : MomentText(state.clearedAt);
    case Acknowledged:
        // Empty while the alarm still waits, or when no moment of acknowledgement is stored.
        // Otherwise the moment stands alone, or with "by" and the name if there is one.
        if (state.unacknowledged || state.acknowledgedAt == 0)
            return QString();
        return state.acknowledgedBy.isEmpty()
            ? MomentText(state.acknowledgedAt)
            : QStringLiteral("%1 by %2").arg(MomentText(state.acknowledgedAt), state.acknowledgedBy);
    case Count: return QString::number(state.count);
    default: return QString();
    }
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return Text(row, index.column());
    case Qt::AccessibleTextRole: {
        const QString text = Text(row, index.column());
        // "High" is read as "High, unacknowledged"; an empty cell as "unacknowledged" alone,
        // without a leading comma.
        return Unacknowledged(row) ? (text.isEmpty() ? QStringLiteral("unacknowledged")
                                                     : text + QStringLiteral(", unacknowledged"))
                                   : text;
    }
    case Qt::FontRole:
        if (Unacknowledged(row)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole:
        if (index.column() == Priority)
            if (const Station::NodeAlarms* alarms = AlarmsOf(station_, row.key.section))
                return PriorityColour(alarms->keys.rules.priority);
        return {};
    default: return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The names must keep the order of enum Column, whose last entry, Columns, gives the array its
    // size.
    static const char* const names[Columns] = {"Priority", "State",   "Node",         "Rule",  "Value at raise",
                                               "Current",  "Raised",  "Cleared",      "Acknowledged", "Count"};
    return section >= 0 && section < Columns ? QString::fromLatin1(names[section]) : QVariant();
}
