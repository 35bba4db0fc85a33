/*
 * Puts a sort proxy between the source model and the view, so that sorting reorders what is shown
 * and leaves the source untouched. Header clicks reach SortBy, which keeps the last column and
 * direction; Text reads through the same proxy, so its rows follow the order on screen.
 */
#include "window/SortableTable.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStringList>

SortableTable::SortableTable(QAbstractItemModel* model, int sortRole, QWidget* parent) : QTableView(parent)
{
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model);
    sorted_->setSortRole(sortRole);
    // Opens in the model's order: no sort until a header is clicked.
    sorted_->sort(-1);
    setModel(sorted_);
    verticalHeader()->setVisible(false);
    // Compact rows: a list of 200 nodes should not need a page per screenful.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(true);
    // No arrow until the first SortBy, because no column is sorted yet.
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SortableTable::SortBy);
}

void SortableTable::SortBy(int column)
{
    // Only a repeated click on an ascending column gives descending: clicks on columns 2, 2, 2, 5
    // give ascending, descending, ascending, ascending.
    sortOrder_ = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, sortOrder_);
    sorted_->sort(column, sortOrder_);
}

QString SortableTable::Text(const std::function<QString(const QModelIndex&)>& cellText) const
{
    const int columns = sorted_->columnCount();
    QStringList lines;
    QStringList header;
    for (int column = 0; column < columns; ++column)
        header << sorted_->headerData(column, Qt::Horizontal).toString();
    lines << header.join(QLatin1Char('\t'));
    for (int row = 0; row < sorted_->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < columns; ++column) {
            // This index belongs to the proxy, so cellText must map it before using it on the
            // source model.
            const QModelIndex cell = sorted_->index(row, column);
            cells << (cellText ? cellText(cell) : cell.data().toString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
