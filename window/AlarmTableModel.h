#pragma once
// The alarm list's rows: one per alarm (a node's value alarm or its communication
// alarm) that is active, unacknowledged or shelved, in the node list's order. The model
// reads the station's alarms when a row is drawn; it is told of each change (a
// transition: a row added, changed or taken away; a read: the current value of one
// node) and tells the view only what changed, so that a list of hundreds of alarms
// costs a read one row's repaint. Unacknowledged rows are bold, and a screen reader
// reads "unacknowledged" with each of their cells.
#include <QAbstractTableModel>
#include <QHash>
#include <vector>

class Station;

struct AlarmRowKey {
    QString section;
    bool communication = false;
    bool operator==(const AlarmRowKey&) const = default;
};

class AlarmTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Priority, State, Node, Rule, ValueAtRaise, Current, Raised, Cleared, Acknowledged, Count, Columns };

    AlarmTableModel(const Station& station, QObject* parent = nullptr);

    // Every row again, from the station's alarms (at the start and after a load).
    void Rebuild();
    // A transition of one alarm: its row comes, changes or goes.
    void Changed(const QString& section, bool communication);
    // A read of node `section`: its rows' current value.
    void ValueRead(const QString& section);

    AlarmRowKey Key(int row) const { return rows_[size_t(row)].key; }
    // The row of an alarm; -1 when it has none.
    int RowOf(const AlarmRowKey& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        AlarmRowKey key;
        int node = 0; // the section's place in the node list
    };
    QString Text(const Row& row, int column) const;
    bool Unacknowledged(const Row& row) const;
    // The place in the list a row of `node` takes: after every row of a node before it.
    int Place(int node, bool communication) const;
    void Index();
    static QString HashKey(const AlarmRowKey& key);

    const Station& station_;
    std::vector<Row> rows_;
    QHash<QString, int> rowOf_;
};
