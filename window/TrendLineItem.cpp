#include "window/TrendLineItem.h"

#include <QChart>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QPolygonF>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// A stretch of a line in the plot's pixels, with the length of the line before it, so
// that a part of it drawn on its own goes on with the dashes where the whole would.
struct Stretch {
    QPolygonF points;
    std::vector<double> lengths; // the length along the stretch up to each point
};

constexpr int MaxBands = 16;

// A pen of the band's own: a pen shares its data with its copies, and works its dash
// pattern out into that data when first asked, so that bands drawing with copies of one
// pen would write into the same memory at once.
QPen OwnPen(const QPen& pen)
{
    QPen own(QBrush(pen.color()), pen.widthF(), pen.style(), pen.capStyle(), pen.joinStyle());
    own.setCosmetic(pen.isCosmetic());
    return own;
}

double Distance(const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

struct TrendLineItem::Mapped {
    QPen pen;
    std::vector<Stretch> stretches;
    std::vector<QPointF> lone;
};

TrendLineItem::TrendLineItem(QChart* chart) : QGraphicsObject(chart), chart_(chart)
{
    setZValue(chart->zValue() + 10);
    connect(chart, &QChart::plotAreaChanged, this, &TrendLineItem::Changed);
}

TrendLineItem::~TrendLineItem() = default;

void TrendLineItem::SetLines(std::vector<Line> lines)
{
    lines_ = std::move(lines);
    Changed();
}

void TrendLineItem::Changed()
{
    drawn_ = {};
    prepareGeometryChange();
    update();
}

QRectF TrendLineItem::boundingRect() const
{
    return chart_->plotArea();
}

std::vector<TrendLineItem::Mapped> TrendLineItem::Map() const
{
    std::vector<Mapped> mapped;
    for (const Line& line : lines_) {
        if (!line.visible || !line.series || line.points.empty())
            continue;
        // The series' axes are linear: two points give the whole mapping, not one call per point.
        const QPointF a = chart_->mapToPosition(QPointF(0, 0), line.series);
        const QPointF b = chart_->mapToPosition(QPointF(1e12, 1), line.series);
        const double sx = (b.x() - a.x()) / 1e12, sy = b.y() - a.y();
        auto at = [&](const QPointF& p) { return QPointF(a.x() + p.x() * sx, a.y() + p.y() * sy); };
        Mapped m;
        m.pen = line.pen;
        m.pen.setCosmetic(true);
        const bool dashed = m.pen.style() != Qt::SolidLine;
        // Each stretch a polyline: Qt's stroker takes many times longer for one long path.
        bool broken = true;
        for (size_t i = 0; i < line.points.size(); ++i) {
            const QPointF& p = line.points[i];
            if (std::isnan(p.y())) {
                broken = true;
                continue;
            }
            const bool endsHere = i + 1 == line.points.size() || std::isnan(line.points[i + 1].y());
            if (broken && endsHere)
                m.lone.push_back(at(p));
            if (broken)
                m.stretches.emplace_back();
            Stretch& s = m.stretches.back();
            const QPointF point = at(p);
            if (dashed)
                s.lengths.push_back(s.points.isEmpty() ? 0 : s.lengths.back() + Distance(s.points.back(), point));
            s.points.append(point);
            broken = false;
        }
        mapped.push_back(std::move(m));
    }
    return mapped;
}

void TrendLineItem::PaintBand(QPainter& painter, const std::vector<Mapped>& lines, double left, double right)
{
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Mapped& line : lines) {
        painter.setBrush(Qt::NoBrush);
        const double dash = std::max(line.pen.widthF(), 1.0);
        for (const Stretch& stretch : line.stretches) {
            // The points of the stretch that reach into the band, one more on either side.
            const auto begin = std::lower_bound(stretch.points.begin(), stretch.points.end(), left,
                                                [](const QPointF& p, double x) { return p.x() < x; });
            const auto end = std::upper_bound(begin, stretch.points.end(), right,
                                              [](double x, const QPointF& p) { return x < p.x(); });
            const qsizetype first = std::max<qsizetype>(begin - stretch.points.begin() - 1, 0);
            const qsizetype last = std::min<qsizetype>(end - stretch.points.begin() + 1, stretch.points.size());
            if (last - first < 2)
                continue;
            QPen pen = OwnPen(line.pen);
            if (pen.style() != Qt::SolidLine)
                pen.setDashOffset(stretch.lengths[size_t(first)] / dash);
            painter.setPen(pen);
            painter.drawPolyline(stretch.points.constData() + first, int(last - first));
        }
        // A lone read between two breaks has no line to stand on: a dot.
        painter.setPen(OwnPen(line.pen));
        painter.setBrush(line.pen.color());
        for (const QPointF& p : line.lone) {
            if (p.x() >= left - 3 && p.x() <= right + 3)
                painter.drawEllipse(p, 2.5, 2.5);
        }
    }
}

void TrendLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF plot = chart_->plotArea();
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QTransform transform = painter->deviceTransform();
    // Where the axes put two values of each line: any change of an axis shows in them.
    std::vector<QPointF> mapping;
    for (const Line& line : lines_) {
        if (line.series) {
            mapping.push_back(chart_->mapToPosition(QPointF(0, 0), line.series));
            mapping.push_back(chart_->mapToPosition(QPointF(1e12, 1), line.series));
        }
    }
    // Drawn again only when the lines, the axes or the plot changed: a repaint for the
    // cursor, a label or the mouse puts the drawn bands back as they are.
    if (!drawn_.bands.empty() && drawn_.plot == plot && drawn_.transform == transform && drawn_.ratio == ratio
        && drawn_.mapping == mapping) {
        for (const Band& band : drawn_.bands)
            painter->drawImage(band.at, band.image);
        return;
    }
    drawn_ = {};
    const std::vector<Mapped> lines = Map();
    if (lines.empty() || plot.width() < 1 || plot.height() < 1)
        return;
    // Only a plain painter (no turn or zoom, whole pixels) is drawn in bands: the bands
    // are the device's pixels.
    const bool plain = (transform.type() <= QTransform::TxTranslate
                        || (transform.type() == QTransform::TxScale && transform.m11() == ratio
                            && transform.m22() == ratio))
        && transform.dx() == std::round(transform.dx()) && transform.dy() == std::round(transform.dy());
    if (!plain) {
        painter->save();
        painter->setClipRect(plot);
        PaintBand(*painter, lines, plot.left() - 1, plot.right() + 1);
        painter->restore();
        return;
    }
    // Each band covers whole device pixels, so that the bands put together are the plot
    // as one painter would have drawn it.
    const int bands = std::clamp(QThread::idealThreadCount(), 1, MaxBands);
    const int leftPixel = int(std::floor(plot.left() * ratio)), rightPixel = int(std::ceil(plot.right() * ratio));
    const int topPixel = int(std::floor(plot.top() * ratio)), bottomPixel = int(std::ceil(plot.bottom() * ratio));
    std::vector<Band> parts;
    for (int i = 0; i < bands; ++i) {
        const int from = leftPixel + (rightPixel - leftPixel) * i / bands;
        const int to = leftPixel + (rightPixel - leftPixel) * (i + 1) / bands;
        if (to <= from)
            continue;
        Band band;
        band.at = QPointF(from / ratio, topPixel / ratio);
        band.image = QImage(to - from, bottomPixel - topPixel, QImage::Format_ARGB32_Premultiplied);
        band.image.setDevicePixelRatio(ratio);
        band.image.fill(Qt::transparent);
        parts.push_back(std::move(band));
    }
    std::vector<std::thread> running;
    for (Band& band : parts) {
        running.emplace_back([&band, &lines, &plot, ratio] {
            const double left = band.at.x(), right = left + band.image.width() / ratio;
            QPainter part(&band.image);
            part.translate(-band.at);
            part.setClipRect(QRectF(left, plot.top(), right - left, plot.height()));
            PaintBand(part, lines, left, right);
        });
    }
    for (std::thread& part : running)
        part.join();
    for (const Band& band : parts)
        painter->drawImage(band.at, band.image);
    drawn_ = {plot, transform, ratio, std::move(mapping), std::move(parts)};
}
