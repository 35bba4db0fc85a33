#include "window/TrendWindow.h"

#include "window/StationWindows.h"

#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "history/Reduce.h"
#include "history/TrendScale.h"
#include "window/TrendAxes.h"
#include "window/TrendChartView.h"
#include "window/TrendLineItem.h"

#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImageWriter>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 Hour = 60 * 60 * 1000;
constexpr qint64 Day = 24 * Hour;

const QColor LineColour(0x1F, 0x4E, 0x9A);
const QColor AlarmColour(0xFF, 0x00, 0x00);
// The two limits apart at a glance, and both apart from the line and the alarms.
const QColor LowerLimitColour(0x00, 0x80, 0x80);
const QColor UpperLimitColour(0xC0, 0x60, 0x00);

QPen LinePen()
{
    QPen pen(LineColour);
    pen.setWidthF(1.5);
    return pen;
}

bool Earlier(const TrendPoint& p, qint64 t)
{
    return p.time < t;
}

} // namespace

TrendWindow::TrendWindow(TrendNode node, HistoryStore* store, Clock now, QWidget* parent)
    : QWidget(parent, Qt::Window), node_(std::move(node)), store_(store), now_(std::move(now))
{
    CreateControls();
    if (store_)
        connect(store_, &HistoryStore::ReadsCommitted, this, &TrendWindow::ReadsCommitted);
    Load();
}

void TrendWindow::CreateControls()
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("Trend: ") + node_.name);
    resize(960, 560);

    rangeBox_ = new QComboBox(this);
    rangeBox_->setObjectName(QStringLiteral("RangeBox"));
    rangeBox_->addItems({QStringLiteral("Last hour"), QStringLiteral("Today"), QStringLiteral("Last 7 days"),
                         QStringLiteral("Custom span")});
    auto makeEdit = [this](const char* name) {
        auto* edit = new QDateTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        return edit;
    };
    fromEdit_ = makeEdit("FromEdit");
    toEdit_ = makeEdit("ToEdit");
    showButton_ = new QPushButton(QStringLiteral("Show"), this);
    showButton_->setObjectName(QStringLiteral("ShowButton"));
    showButton_->setEnabled(false);
    exportButton_ = new QPushButton(QStringLiteral("Export CSV…"), this);
    exportButton_->setObjectName(QStringLiteral("ExportButton"));
    imageButton_ = new QPushButton(QStringLiteral("Save image…"), this);
    imageButton_->setObjectName(QStringLiteral("ImageButton"));
    loadingLabel_ = new QLabel(QStringLiteral("Loading…"), this);
    loadingLabel_->setObjectName(QStringLiteral("LoadingLabel"));
    loadingLabel_->hide();

    auto* top = new QHBoxLayout;
    auto addLabelled = [this, top](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        top->addWidget(label);
        top->addWidget(field);
    };
    addLabelled(QStringLiteral("Range"), rangeBox_);
    addLabelled(QStringLiteral("From"), fromEdit_);
    addLabelled(QStringLiteral("To"), toEdit_);
    top->addWidget(showButton_);
    top->addWidget(loadingLabel_);
    top->addStretch();
    top->addWidget(exportButton_);
    top->addWidget(imageButton_);

    chart_ = new QChart;
    chart_->setTitle(QStringLiteral("%1  (slave %2, register %3)%4")
                         .arg(node_.name)
                         .arg(node_.key.slave)
                         .arg(node_.key.reg)
                         .arg(store_ && store_->IsOpen() ? QString() : QStringLiteral(": history unavailable")));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTitleText(QStringLiteral("Local time"));
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    timeAxis_->setVisible(false);
    RoundTimeAxis(chart_);
    valueAxis_ = new QValueAxis;
    valueAxis_->setTitleText(QStringLiteral("Value"));
    valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(valueAxis_, Qt::AlignLeft);

    auto addLimit = [this](const QString& caption, quint16 limit, const QColor& colour) {
        auto* series = new QLineSeries;
        series->setName(QStringLiteral("%1 %2").arg(caption).arg(limit));
        QPen pen(colour);
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(1.5);
        series->setPen(pen);
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
        return series;
    };
    if (node_.lowerLimit)
        lower_ = addLimit(QStringLiteral("Lower limit"), *node_.lowerLimit, LowerLimitColour);
    if (node_.upperLimit)
        upper_ = addLimit(QStringLiteral("Upper limit"), *node_.upperLimit, UpperLimitColour);
    // The line's legend entry; the line is drawn by item_ through this series' axes.
    line_ = new QLineSeries;
    line_->setName(QStringLiteral("Value"));
    line_->setPen(LinePen());
    line_->setColor(LineColour);
    chart_->addSeries(line_);
    line_->attachAxis(timeAxis_);
    line_->attachAxis(valueAxis_);
    alarms_ = new QScatterSeries;
    alarms_->setName(QStringLiteral("Alarm"));
    alarms_->setColor(AlarmColour);
    alarms_->setBorderColor(AlarmColour);
    alarms_->setMarkerSize(7);
    const QList<QGraphicsItem*> beforeAlarms = chart_->childItems();
    chart_->addSeries(alarms_);
    alarms_->attachAxis(timeAxis_);
    alarms_->attachAxis(valueAxis_);

    item_ = new TrendLineItem(chart_);
    item_->SetLines({TrendLineItem::Line{{}, LinePen(), line_, true}});
    // The red alarm points are drawn over the line, as over the series line before it:
    // the line goes at the height of the chart's item for them (the one their adding
    // made), just below it.
    for (QGraphicsItem* child : chart_->childItems()) {
        if (child != item_ && !beforeAlarms.contains(child)) {
            item_->setZValue(child->zValue());
            item_->stackBefore(child);
        }
    }

    view_ = new TrendChartView(chart_, this);
    view_->setObjectName(QStringLiteral("ChartView"));
    // The tooltips of the gaps.
    view_->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);

    connect(rangeBox_, &QComboBox::currentIndexChanged, this, &TrendWindow::RangeChosen);
    connect(showButton_, &QPushButton::clicked, this, &TrendWindow::RangeChosen);
    connect(exportButton_, &QPushButton::clicked, this, &TrendWindow::ExportCsvClick);
    connect(imageButton_, &QPushButton::clicked, this, &TrendWindow::SaveImageClick);
    connect(view_, &TrendChartView::Zoomed, this, [this] {
        ZoomTo(timeAxis_->min().toMSecsSinceEpoch(), timeAxis_->max().toMSecsSinceEpoch(), valueAxis_->min(),
               valueAxis_->max());
    });
    connect(view_, &TrendChartView::BackRequested, this, &TrendWindow::ZoomBack);
    // The reduction follows the plot's width: a plot grown past what the answer was
    // reduced to asks again.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        if (zoomStack_.empty() ? Misfits(rangeColumns_) : Misfits(detailColumns_)) {
            if (zoomStack_.empty())
                Load();
            else
                AskDetail();
        } else if (PlotColumns() != drawnColumns_) {
            Redraw(false);
        }
    });
    // The first answer is asked for the plot as the window's size lays it out.
    layout->activate();
}

void TrendWindow::SetRange(Range range)
{
    {
        const QSignalBlocker blocker(rangeBox_);
        rangeBox_->setCurrentIndex(int(range));
    }
    RangeChosen();
}

void TrendWindow::SetCustomRange(const QDateTime& from, const QDateTime& to)
{
    fromEdit_->setDateTime(from);
    toEdit_->setDateTime(to);
    SetRange(Range::Custom);
}

void TrendWindow::RangeChosen()
{
    range_ = Range(std::clamp(rangeBox_->currentIndex(), 0, int(Range::Custom)));
    const bool custom = range_ == Range::Custom;
    fromEdit_->setEnabled(custom);
    toEdit_->setEnabled(custom);
    showButton_->setEnabled(custom);
    if (custom) {
        customFrom_ = fromEdit_->dateTime().toMSecsSinceEpoch();
        customTo_ = toEdit_->dateTime().toMSecsSinceEpoch();
        if (customTo_ < customFrom_)
            std::swap(customFrom_, customTo_);
    }
    Load();
}

void TrendWindow::FollowClock()
{
    const QDateTime now = now_();
    switch (range_) {
    case Range::LastHour:
        to_ = now.toMSecsSinceEpoch();
        from_ = to_ - Hour;
        break;
    case Range::Today:
        to_ = now.toMSecsSinceEpoch();
        from_ = QDateTime(now.date(), QTime(0, 0)).toMSecsSinceEpoch();
        break;
    case Range::Last7Days:
        to_ = now.toMSecsSinceEpoch();
        from_ = to_ - 7 * Day;
        break;
    case Range::Custom:
        from_ = customFrom_;
        to_ = customTo_;
        break;
    }
    if (zoomStack_.empty()) {
        viewFrom_ = from_;
        viewTo_ = to_;
    }
    if (Live())
        ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
}

std::span<const TrendPoint> TrendWindow::Points() const
{
    const auto begin = std::lower_bound(points_.begin(), points_.end(), heldFrom_, Earlier);
    const auto end = std::upper_bound(begin, points_.end(), heldTo_, [](qint64 t, const TrendPoint& p) { return t < p.time; });
    return {begin, end};
}

void TrendWindow::Load()
{
    zoomStack_.clear();
    detail_.clear();
    detailCame_ = false;
    ++detailAsked_;
    detailLoading_ = false;
    FollowClock();
    const int ask = ++asked_;
    loading_ = true;
    loadingLabel_->show();
    view_->setCursor(Qt::BusyCursor);
    const int columns = PlotColumns();
    if (!store_) {
        PointsCame({}, false, columns, from_, to_);
        return;
    }
    // The store answers once the reads are read and reduced to the plot's columns, on
    // its own thread: the window, and the poll with it, go on meanwhile.
    loadedBatch_ = store_->LastBatch();
    store_->AskTrend({node_.key}, from_, to_, columns, this,
                     [this, ask, columns, from = from_, to = to_](std::vector<TrendReads> lines, bool ok) {
                         // An answer to a range chosen before the last one is of no use any more.
                         if (ask == asked_)
                             PointsCame(lines.empty() ? TrendReads() : std::move(lines.front()), ok && !lines.empty(),
                                        columns, from, to);
                     });
}

std::vector<TrendPoint> TrendWindow::Renumbered(TrendReads& reads)
{
    for (TrendPoint& p : reads.points) {
        if (p.reason != 0)
            p.reason = ReasonNumber(reads.reasons.value(qsizetype(p.reason)));
    }
    return std::move(reads.points);
}

void TrendWindow::PointsCame(TrendReads reads, bool ok, int columns, qint64 from, qint64 to)
{
    heldFrom_ = from;
    heldTo_ = to;
    reasons_ = QStringList{QString()};
    rangeReduced_ = ok && reads.reduced;
    rangeCount_ = ok ? reads.count : ReadCounts();
    points_ = ok ? Renumbered(reads) : std::vector<TrendPoint>();
    rangeColumns_ = columns;
    followed_ = 0;
    loading_ = false;
    if (!detailLoading_) {
        loadingLabel_->hide();
        view_->unsetCursor();
    }
    Redraw(zoomStack_.empty());
    emit Loaded();
}

void TrendWindow::AskDetail()
{
    const int ask = ++detailAsked_;
    detail_.clear();
    detailCame_ = false;
    const int columns = PlotColumns();
    detailColumns_ = columns;
    if (!store_ || !store_->IsOpen()) {
        detailLoading_ = false;
        return;
    }
    detailLoading_ = true;
    loadingLabel_->show();
    view_->setCursor(Qt::BusyCursor);
    store_->AskTrend({node_.key}, viewFrom_, viewTo_, columns, this,
                     [this, ask, columns](std::vector<TrendReads> lines, bool ok) {
                         if (ask == detailAsked_)
                             DetailCame(lines.empty() ? TrendReads() : std::move(lines.front()), ok && !lines.empty(),
                                        columns);
                     });
}

void TrendWindow::DetailCame(TrendReads reads, bool ok, int columns)
{
    detailLoading_ = false;
    if (!loading_) {
        loadingLabel_->hide();
        view_->unsetCursor();
    }
    if (ok) {
        detailReduced_ = reads.reduced;
        detailCount_ = reads.count;
        detail_ = Renumbered(reads);
        detailCame_ = true;
        detailColumns_ = columns;
        // The run's reads in view that came after the asking are among the range's.
        const qint64 last = detail_.empty() ? viewFrom_ - 1 : detail_.back().time;
        for (auto p = std::upper_bound(points_.begin(), points_.end(), std::max(last, viewFrom_ - 1),
                                       [](qint64 t, const TrendPoint& q) { return t < q.time; });
             p != points_.end() && p->time <= viewTo_; ++p) {
            detail_.push_back(*p);
            detailCount_ += {1, p->kind == TrendKind::Failed ? 1 : 0};
        }
    }
    Redraw(false);
    emit Loaded();
}

bool TrendWindow::Misfits(int asked) const
{
    const int columns = PlotColumns();
    return asked > 0 && (asked > columns || asked < columns * 7 / 8);
}

quint16 TrendWindow::ReasonNumber(const QString& reason)
{
    if (reason.isEmpty())
        return 0;
    qsizetype number = reasons_.indexOf(reason);
    if (number < 0 && reasons_.size() < 0xFFFF) {
        number = reasons_.size();
        reasons_.append(reason);
    }
    return quint16(std::max<qsizetype>(number, 0));
}

void TrendWindow::ReadsCommitted(qint64 batch, const QList<HistoryRead>& reads)
{
    // The reads of a batch handed over before the points were asked for are among them;
    // the batches after come after the answer.
    if (loading_ || batch <= loadedBatch_)
        return;
    loadedBatch_ = batch;
    // A range that ends now moves on with every commit of the run, also when this
    // node was not read in it.
    FollowClock();
    heldFrom_ = from_;
    heldTo_ = to_;
    // The nearest read before the range stays, for the line to run on to the edge.
    const auto old = std::lower_bound(points_.begin(), points_.end(), from_, Earlier);
    if (old != points_.begin())
        points_.erase(points_.begin(), std::prev(old));
    for (const HistoryRead& read : reads) {
        if (!Matches(node_.key, read) || read.time < from_ || read.time > to_)
            continue;
        const TrendPoint point{read.time, read.value.value_or(0), KindOf(read),
                               read.value ? 0u : ReasonNumber(read.reason)};
        const auto at = std::upper_bound(points_.begin(), points_.end(), point.time,
                                         [](qint64 t, const TrendPoint& p) { return t < p.time; });
        points_.insert(at, point);
        rangeCount_ += {1, read.value ? 0 : 1};
        ++followed_;
        // A zoom's answer takes the run's reads in its span, once it has come.
        if (detailCame_ && read.time >= viewFrom_ && read.time <= viewTo_) {
            detailCount_ += {1, read.value ? 0 : 1};
            const auto in = std::upper_bound(detail_.begin(), detail_.end(), point.time,
                                             [](qint64 t, const TrendPoint& p) { return t < p.time; });
            detail_.insert(in, point);
        }
    }
    // Past the plot's columns of reads added, the history reduces the range again.
    if (zoomStack_.empty() && followed_ > std::max(rangeColumns_, 1)) {
        Load();
        return;
    }
    Redraw(zoomStack_.empty());
}

int TrendWindow::PlotColumns() const
{
    const int width = int(chart_->plotArea().width());
    // Before the first layout the plot has no size yet; the view's width is near it.
    return std::max(width > 0 ? width : view_->width() - 120, 100);
}

void TrendWindow::Redraw(bool fitValues)
{
    drawnColumns_ = PlotColumns();
    // Zoomed, the zoom's own answer once it has come; until then what the range's has.
    // Unzoomed, the range's own points: the line starts and ends with its reads.
    const std::span<const TrendPoint> held = Points();
    const std::vector<TrendPoint> inRange = zoomStack_.empty() && held.size() != points_.size()
        ? std::vector<TrendPoint>(held.begin(), held.end())
        : std::vector<TrendPoint>();
    const std::vector<TrendPoint>& source = !zoomStack_.empty() && detailCame_ ? detail_
        : zoomStack_.empty() && held.size() != points_.size()                  ? inRange
                                                                               : points_;
    shown_ = ReduceToColumns(source, viewFrom_, viewTo_, drawnColumns_);
    std::vector<std::pair<qint64, qint64>> gaps = ReadingGaps(source);
    const bool reduced = !zoomStack_.empty() && detailCame_ ? detailReduced_ : rangeReduced_;
    if (reduced && UsualInterval(source) == 0) {
        // Too few points to tell the pace by, as a long span reduced to its columns
        // leaves of a few short runs read faster than a column: a stop is where more
        // than a column has no read.
        const qint64 column = std::max<qint64>((viewTo_ - viewFrom_) / drawnColumns_, 1);
        for (size_t i = 1; i < source.size(); ++i) {
            if (source[i].time - source[i - 1].time > column)
                gaps.emplace_back(source[i - 1].time, source[i].time);
        }
    }

    // A failed read breaks the line, and so does a time the station was not reading:
    // the line does not run straight across a stop.
    size_t gap = 0;
    qint64 previous = std::numeric_limits<qint64>::min();
    std::vector<QPointF> line;
    line.reserve(shown_.size() + 8);
    QList<QPointF> alarms;
    bool any = false;
    double low = 0, high = 0;
    const auto breakLine = [&line](qint64 time) {
        if (!line.empty() && !std::isnan(line.back().y()))
            line.emplace_back(double(time), std::nan(""));
    };
    for (const TrendPoint& p : shown_) {
        bool stopped = false;
        for (; gap < gaps.size() && gaps[gap].second <= p.time; ++gap)
            stopped = stopped || gaps[gap].first >= previous;
        previous = p.time;
        if (stopped)
            breakLine(p.time);
        if (p.kind == TrendKind::Failed) {
            breakLine(p.time);
            continue;
        }
        const QPointF point(double(p.time), double(p.value));
        line.push_back(point);
        if (p.kind == TrendKind::Alarm)
            alarms.append(point);
        if (p.time >= viewFrom_ && p.time <= viewTo_) {
            low = any ? std::min(low, point.y()) : point.y();
            high = any ? std::max(high, point.y()) : point.y();
            any = true;
        }
    }
    item_->Lines().front().points = std::move(line);
    alarms_->replace(alarms);

    for (auto [series, limit] : {std::pair{lower_, node_.lowerLimit}, std::pair{upper_, node_.upperLimit}}) {
        if (!series)
            continue;
        series->replace({QPointF(double(viewFrom_), *limit), QPointF(double(viewTo_), *limit)});
        low = any ? std::min(low, double(*limit)) : double(*limit);
        high = any ? std::max(high, double(*limit)) : double(*limit);
        any = true;
    }

    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(viewFrom_), QDateTime::fromMSecsSinceEpoch(viewTo_));
    ShowTimeTicks(chart_, viewFrom_, viewTo_);
    // A reduced answer tells its failed reads by its count; one not reduced has them all.
    // So does the range's answer while a zoom waits for its own, but for a part of it.
    const ReadCounts* counted = !zoomStack_.empty() && detailCame_ ? (detailReduced_ ? &detailCount_ : nullptr)
        : zoomStack_.empty() && rangeReduced_                       ? &rangeCount_
                                                                    : nullptr;
    ShowEmptyText(view_, counted ? EmptyRangeText(source, viewFrom_, viewTo_, *counted)
                                 : EmptyRangeText(source, viewFrom_, viewTo_));
    if (fitValues) {
        const ValueScale scale = FitValues(any ? std::optional(std::pair(low, high)) : std::nullopt);
        SetValueRange(scale.min, scale.max);
    }
    item_->Changed();
}

void TrendWindow::SetValueRange(double low, double high)
{
    // Within the register's range, ticks on round numbers, also for a dragged rectangle.
    const ValueScale scale = ZoomValues(low, high);
    valueLow_ = scale.min;
    valueHigh_ = scale.max;
    ShowValueScale(valueAxis_, scale);
}

void TrendWindow::ZoomTo(qint64 from, qint64 to, double low, double high)
{
    if (to < from)
        std::swap(from, to);
    if (high < low)
        std::swap(low, high);
    // Dragging has set the axes already: what was shown before is in the members.
    zoomStack_.push_back({viewFrom_, viewTo_, valueLow_, valueHigh_});
    viewFrom_ = from;
    viewTo_ = to;
    SetValueRange(low, high);
    ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
    // What the range's answer has of the span at once, the span's own reads once they come.
    AskDetail();
    Redraw(false);
}

void TrendWindow::ZoomBack()
{
    if (zoomStack_.empty())
        return;
    const ZoomStep back = zoomStack_.back();
    zoomStack_.pop_back();
    // Back at the bottom of the stack a live range shows where the clock is now.
    if (zoomStack_.empty()) {
        ++detailAsked_;
        detailLoading_ = false;
        detail_.clear();
        detailCame_ = false;
        if (!loading_) {
            loadingLabel_->hide();
            view_->unsetCursor();
        }
        FollowClock();
        ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
        Redraw(true);
        return;
    }
    viewFrom_ = back.from;
    viewTo_ = back.to;
    SetValueRange(back.low, back.high);
    ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
    AskDetail();
    Redraw(false);
}

QString TrendWindow::GapTipAt(qint64 time) const
{
    // The gap around `time`: from the last read with a value before it to the first after.
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), time,
                                     [](const TrendPoint& p, qint64 t) { return p.time < t; });
    auto begin = at, end = at;
    while (begin != shown_.begin() && std::prev(begin)->kind == TrendKind::Failed)
        --begin;
    while (end != shown_.end() && end->kind == TrendKind::Failed)
        ++end;
    if (begin == end)
        return QString();
    const auto nearest = std::min_element(begin, end, [time](const TrendPoint& a, const TrendPoint& b) {
        return qAbs(a.time - time) < qAbs(b.time - time);
    });
    const QString reason = reasons_.value(nearest->reason);
    const QString when = QDateTime::fromMSecsSinceEpoch(nearest->time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return reason.isEmpty() ? QStringLiteral("Read failed at %1").arg(when)
                            : QStringLiteral("Read failed at %1: %2").arg(when, reason);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPointF inChart = chart_->mapFromScene(view_->mapToScene(help->pos()));
        QString tip;
        if (chart_->plotArea().contains(inChart))
            tip = GapTipAt(qint64(chart_->mapToValue(inChart, alarms_).x()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, view_->viewport());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TrendWindow::Tell(const QString& text)
{
    if (message) {
        message(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    RunModal(box, modal);
}

QString TrendWindow::AskSaveFile(const QString& caption, const QString& suffix, const QString& filter)
{
    const QString suggested = QDir::current().filePath(FileNameOf(node_.name) + QLatin1Char('.') + suffix);
    if (chooseSaveFile)
        return chooseSaveFile(caption, suggested, filter);
    QFileDialog dialog(this, caption, suggested, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    RunModal(dialog, modal);
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TrendWindow::ExportCsvClick()
{
    const QString path = AskSaveFile(QStringLiteral("Export CSV"), QStringLiteral("csv"),
                                     QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        ExportCsv(path);
}

void TrendWindow::SaveImageClick()
{
    const QString path = AskSaveFile(QStringLiteral("Save image"), QStringLiteral("png"),
                                     QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty())
        SaveImage(path);
}

bool TrendWindow::ExportCsv(const QString& path)
{
    if (!store_ || !store_->IsOpen()) {
        Tell(QStringLiteral("History unavailable: ") + (store_ ? store_->Error() : QString()));
        return false;
    }
    CsvWriter writer;
    if (!writer.Open(path)) {
        Tell(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
        return false;
    }
    if (!store_->Reads(node_.key, viewFrom_, viewTo_, [&writer](const HistoryRead& read) { writer.Add(read); })) {
        Tell(QStringLiteral("History unavailable: ") + (store_ ? store_->Error() : QString()));
        return false;
    }
    if (!writer.Finish()) {
        Tell(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
        return false;
    }
    return true;
}

bool TrendWindow::SaveImage(const QString& path)
{
    QImageWriter writer(path, "png");
    if (!writer.write(view_->grab().toImage())) {
        Tell(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.errorString()));
        return false;
    }
    return true;
}
