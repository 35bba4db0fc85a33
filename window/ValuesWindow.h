#pragma once
// "Values": one row per node in the node list's order with its last engineering value
// and unit, the verdict of its last read (in the log's colours, and as a word for screen
// readers), the time of that read and the reason of its last failure. The model follows
// the station's readings and reloads of the node list from the moment it is made, so
// the window shows what came before it was opened. A click on a header sorts by that
// column (ascending first); "Copy" puts the table on the clipboard as tab-separated
// text.
#include "polling/Readings.h"
#include "window/SortableTable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QWidget>
#include <optional>
#include <vector>

class QPushButton;
class Station;

class ValuesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Node, Value, Verdict, Time, Failure, Columns };
    // What a column sorts by: the engineering value as a number, the verdict by its
    // weight (failed, alarm, data unavailable, normal), the times as times.
    static constexpr int SortRole = Qt::UserRole;

    explicit ValuesModel(Station& station, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The verdict as a word: "normal", "alarm", "failed", "alarm data unavailable".
    static QString VerdictWord(NodeVerdict verdict);

private:
    // What the station last told of one node, kept by section across reloads.
    struct Last {
        std::optional<double> engineering;
        QString valueText;
        std::optional<NodeVerdict> verdict;
        QDateTime time;
        QString failure;
        QDateTime failureTime;
    };
    void Reload();
    void Read(const NodeOutcome& outcome);

    Station& station_;
    std::vector<QString> sections_;
    std::vector<QString> names_;
    QHash<QString, Last> last_;
};

class ValuesWindow : public QWidget {
    Q_OBJECT
public:
    ValuesWindow(ValuesModel* model, QWidget* parent = nullptr);

    QTableView* Table() const { return table_; }
    // The table as the view shows it (its order), with its header, tab-separated; the
    // verdict as its word.
    QString TableText() const;
    void CopyClick();
    // Sorts by a column as a header click does: ascending first, then the other way.
    void SortBy(int column);

private:
    ValuesModel* model_;
    SortableTable* table_;
    QPushButton* copy_;
};
