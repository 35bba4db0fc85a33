#include "window/TrendChartView.h"

#include <QMouseEvent>
#include <QRubberBand>

TrendChartView::TrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing);
}

void TrendChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        pressed_ = event->position().toPoint();
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // The view's own right click zooms out by a factor; here it goes back one step.
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit BackRequested();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    auto* band = findChild<QRubberBand*>();
    const bool dragging = band && band->isVisible();
    // A click, or a drag of a few pixels, is no rectangle to zoom into.
    if (dragging && (event->position().toPoint() - pressed_).manhattanLength() < MinimumDrag) {
        band->hide();
        QChartView::mouseReleaseEvent(event);
        return;
    }
    QChartView::mouseReleaseEvent(event);
    if (dragging)
        emit Zoomed();
}
