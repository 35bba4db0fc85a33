#include "window/TrendLineItem.h"

#include <QChart>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

TrendLineItem::TrendLineItem(QChart* chart) : QGraphicsObject(chart), chart_(chart)
{
    setZValue(chart->zValue() + 10);
    connect(chart, &QChart::plotAreaChanged, this, &TrendLineItem::Changed);
}

void TrendLineItem::SetLines(std::vector<Line> lines)
{
    lines_ = std::move(lines);
    Changed();
}

void TrendLineItem::Changed()
{
    prepareGeometryChange();
    update();
}

QRectF TrendLineItem::boundingRect() const
{
    return chart_->plotArea();
}

void TrendLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setClipRect(chart_->plotArea());
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Line& line : lines_) {
        if (!line.visible || !line.series || line.points.empty())
            continue;
        // The series' axes are linear: two points give the whole mapping, not one call per point.
        const QPointF a = chart_->mapToPosition(QPointF(0, 0), line.series);
        const QPointF b = chart_->mapToPosition(QPointF(1e12, 1), line.series);
        const double sx = (b.x() - a.x()) / 1e12, sy = b.y() - a.y();
        auto at = [&](const QPointF& p) { return QPointF(a.x() + p.x() * sx, a.y() + p.y() * sy); };
        // Each stretch a polyline: Qt's stroker takes many times longer for one long path.
        std::vector<QPolygonF> stretches(1);
        std::vector<QPointF> lone;
        bool broken = true;
        for (size_t i = 0; i < line.points.size(); ++i) {
            const QPointF& p = line.points[i];
            if (std::isnan(p.y())) {
                broken = true;
                continue;
            }
            const bool endsHere = i + 1 == line.points.size() || std::isnan(line.points[i + 1].y());
            if (broken && endsHere)
                lone.push_back(at(p));
            if (broken && !stretches.back().isEmpty())
                stretches.emplace_back();
            stretches.back().append(at(p));
            broken = false;
        }
        QPen pen = line.pen;
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        for (const QPolygonF& stretch : stretches)
            painter->drawPolyline(stretch);
        // A lone read between two breaks has no line to stand on: a dot.
        painter->setBrush(line.pen.color());
        for (const QPointF& p : lone)
            painter->drawEllipse(p, 2.5, 2.5);
    }
}
