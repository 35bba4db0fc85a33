#pragma once
// A read-only table of whole rows that opens in its model's order and sorts by a header
// click (ascending first, descending on a second click of the same header, by the
// model's sort role), and gives its rows as shown as tab-separated text for Copy.
#include <QTableView>
#include <functional>

class QSortFilterProxyModel;

class SortableTable : public QTableView {
    Q_OBJECT
public:
    SortableTable(QAbstractItemModel* model, int sortRole, QWidget* parent);

    void SortBy(int column);
    // The header and the rows in the order shown, a line each with a tab between cells,
    // and a newline at the end. `cellText` says what a cell gives (its display text
    // when unset).
    QString Text(const std::function<QString(const QModelIndex&)>& cellText = {}) const;

private:
    QSortFilterProxyModel* sorted_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
