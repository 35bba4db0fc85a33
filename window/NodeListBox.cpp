#include "window/NodeListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

NodeListBox::NodeListBox(QWidget* parent) : QListWidget(parent)
{
    // A click selects one node as ever; Ctrl and Shift pick several for one trend.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QListWidget::itemChanged, this, &NodeListBox::ItemChanged);
}

void NodeListBox::AddItem(const QString& text, bool checked)
{
    const QSignalBlocker blocker(this);
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool NodeListBox::Checked(int row) const
{
    const QListWidgetItem* it = item(row);
    return it && it->checkState() == Qt::Checked;
}

void NodeListBox::ItemChanged(QListWidgetItem* changed)
{
    // The item whose mark changed is the current one when the handler runs.
    setCurrentItem(changed);
    emit ClickCheck();
}

void NodeListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Click();
}

void NodeListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before)
        emit Click();
}

void NodeListBox::focusInEvent(QFocusEvent* event)
{
    // Gaining the focus does not make an item current: the list has no current item
    // until the operator picks one.
    const bool hadCurrent = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}
