/*
 * Opens the context menu of the node list by filtering the events of the list and its viewport,
 * and reports the chosen action as a signal. The row is stored in item_ when the menu opens and is
 * sent with the trend request.
 */
#include "window/NodeListMenu.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMouseEvent>

NodeListMenu::NodeListMenu(QListWidget* list, QWidget* parent) : QMenu(parent), list_(list)
{
    setObjectName(QStringLiteral("NodeListMenu"));
    trend_ = addAction(QStringLiteral("Trend…"));
    trend_->setObjectName(QStringLiteral("TrendAction"));
    // item_ is read when the action fires, so the signal carries the row of the latest opening.
    connect(trend_, &QAction::triggered, this, [this] { emit TrendRequested(item_); });
    statistics_ = addAction(QStringLiteral("Statistics…"));
    statistics_->setObjectName(QStringLiteral("StatisticsAction"));
    connect(statistics_, &QAction::triggered, this, &NodeListMenu::StatisticsRequested);
    values_ = addAction(QStringLiteral("Values…"));
    values_->setObjectName(QStringLiteral("ValuesAction"));
    connect(values_, &QAction::triggered, this, &NodeListMenu::ValuesRequested);
    alarms_ = addAction(QStringLiteral("Alarms…"));
    alarms_->setObjectName(QStringLiteral("AlarmsAction"));
    connect(alarms_, &QAction::triggered, this, &NodeListMenu::AlarmsRequested);
    traffic_ = addAction(QStringLiteral("Traffic…"));
    traffic_->setObjectName(QStringLiteral("TrafficAction"));
    connect(traffic_, &QAction::triggered, this, &NodeListMenu::TrafficRequested);
    // Mouse events arrive at the viewport, while the menu key can reach the list itself, so both
    // are watched.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
}

bool NodeListMenu::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Swallowing the right button here keeps the list from changing its current row or
        // selection.
        return watched == list_->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu: {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // The values for the menu key: the current row and the middle of its item. Without a
        // current item the row is -1 and no menu opens.
        int item = list_->currentRow();
        QPoint place = list_->viewport()->mapToGlobal(list_->visualItemRect(list_->currentItem()).center());
        if (menuEvent->reason() == QContextMenuEvent::Mouse) {
            const QPoint at = watched == list_->viewport() ? menuEvent->pos()
                                                           : list_->viewport()->mapFrom(list_, menuEvent->pos());
            // Over empty space itemAt gives null, and the row becomes -1.
            item = list_->row(list_->itemAt(at));
            place = menuEvent->globalPos();
        }
        if (item >= 0) {
            item_ = item;
            popup(place);
        }
        return true;
    }
    default: return false;
    }
}
