#pragma once
// The lines of a trend of several nodes, drawn over the chart's plot: each line one path
// that breaks where its points say (a point whose y is NaN), which Qt Charts' line series
// cannot. Each line maps its points through a series of the chart (its axes), so that the
// legend, the axes and the zoom stay the chart's own. The plot is drawn in bands side by
// side, each on a thread of its own, and put together on the window's thread.
#include <QGraphicsObject>
#include <QImage>
#include <QPen>
#include <QPointer>
#include <QTransform>
#include <vector>

class QChart;
class QAbstractSeries;

class TrendLineItem : public QGraphicsObject {
    Q_OBJECT
public:
    struct Line {
        std::vector<QPointF> points; // time (ms) and value; NaN value: a break
        QPen pen;
        QPointer<QAbstractSeries> series;
        bool visible = true;
    };

    explicit TrendLineItem(QChart* chart);
    ~TrendLineItem() override;
    void SetLines(std::vector<Line> lines);
    std::vector<Line>& Lines() { return lines_; }
    void Changed();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Mapped;
    // The visible lines in the plot's pixels.
    std::vector<Mapped> Map() const;
    // Draws what of the lines lies between the x positions left and right.
    static void PaintBand(QPainter& painter, const std::vector<Mapped>& lines, double left, double right);

    QChart* chart_;
    std::vector<Line> lines_;
    // A part of the plot, left to right, drawn on a thread of its own into an image of
    // its own: Qt's stroker takes tens of milliseconds for a long line with a wide or
    // dashed pen, and the window's thread would wait for every line one after another.
    struct Band {
        QPointF at;
        QImage image;
    };
    // The bands as last drawn, for the plot and the painter they were drawn for; none
    // once the lines changed.
    struct Drawn {
        QRectF plot;
        QTransform transform;
        double ratio = 1;
        std::vector<QPointF> mapping;
        std::vector<Band> bands;
    };
    Drawn drawn_;
};
