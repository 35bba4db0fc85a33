#pragma once
// The trend's chart view: dragging a rectangle zooms into it, a right click goes back
// to the view before the last zoom.
#include <QChartView>

class TrendChartView : public QChartView {
    Q_OBJECT
public:
    explicit TrendChartView(QChart* chart, QWidget* parent = nullptr);

signals:
    // The chart's axes now show the dragged rectangle.
    void Zoomed();
    void BackRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static constexpr int MinimumDrag = 5;
    QPoint pressed_;
};
