#pragma once
// "Statistics": the line's counters in a table, one row per node in the node list's
// order and "Manual access" last (then, while reads are coalesced, the line's row of
// every request sent), updating live. A click on a header sorts by that
// column (ascending first, numbers as numbers); "Reset" clears every counter, "Copy"
// puts the table with its header on the clipboard as tab-separated text. The window
// is given what it shows (the counters, the node list, the time-out in force) and
// never changes the main window.
#include "link/LinkStatistics.h"
#include "window/SortableTable.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

// A node of the list as the table names it.
struct StatisticsNode {
    QString section;
    QString name;
    friend bool operator==(const StatisticsNode&, const StatisticsNode&) = default;
};

class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Node,
        Requests,
        Good,
        NoAnswer,
        CrcError,
        Exception,
        WrongReply,
        LastMs,
        MinMs,
        MeanMs,
        MaxMs,
        LastFailure,
        Columns
    };
    // The value a column sorts by: numbers for the counts and times (a row without
    // times sorts before every time), text for the others.
    static constexpr int SortRole = Qt::UserRole;

    StatisticsModel(LinkStatistics& statistics, std::function<std::vector<StatisticsNode>()> nodes,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes the node list and the counters afresh; does nothing when neither changed.
    void Refresh();

private:
    const LinkCounters& CountersOf(int row) const;
    QString NameOf(int row) const;

    LinkStatistics& statistics_;
    std::function<std::vector<StatisticsNode>()> nodesOf_;
    std::vector<StatisticsNode> nodes_;
    quint64 revision_ = 0;
    bool lineShown_ = false;
};

class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    // How often the table follows the counters while the window is open.
    static constexpr int kRefreshMs = 250;

    StatisticsWindow(LinkStatistics& statistics, std::function<std::vector<StatisticsNode>()> nodes,
                     int responseTimeoutMs, QWidget* parent = nullptr);

    QTableView* Table() const { return table_; }
    StatisticsModel* Model() const { return model_; }
    // The table as the view shows it (its order), with its header, tab-separated.
    QString TableText() const;
    void ResetClick();
    void CopyClick();
    // Sorts by a column as a header click does: ascending first, then the other way.
    void SortBy(int column);

private:
    LinkStatistics& statistics_;
    StatisticsModel* model_;
    SortableTable* table_;
    QLabel* timeout_;
    QPushButton *reset_, *copy_;
    QTimer* refresh_;
};
