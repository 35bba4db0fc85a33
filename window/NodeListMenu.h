#pragma once
// The node list's context menu: "Trend…" for the item under the mouse, or for the
// current item when the menu key opens it, "Statistics…" and "Values…" (one window each
// for all nodes), "Alarms…" (the alarm window) and "Traffic…" (the line's frames). The
// right button does not make
// the item it points at current, so the list and the node editor stay as the list click left them.
#include <QMenu>

class QListWidget;

class NodeListMenu : public QMenu {
    Q_OBJECT
public:
    NodeListMenu(QListWidget* list, QWidget* parent);

    QAction* TrendAction() const { return trend_; }
    QAction* StatisticsAction() const { return statistics_; }
    QAction* ValuesAction() const { return values_; }
    QAction* AlarmsAction() const { return alarms_; }
    QAction* TrafficAction() const { return traffic_; }
    // The list item the menu was opened for.
    int Item() const { return item_; }

signals:
    void TrendRequested(int item);
    void StatisticsRequested();
    void ValuesRequested();
    void AlarmsRequested();
    void TrafficRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* list_;
    QAction* trend_;
    QAction* statistics_;
    QAction* values_;
    QAction* alarms_;
    QAction* traffic_;
    int item_ = -1;
};
