#include "window/TrendWindow.h"

#include "window/StationWindows.h"

#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "history/Reduce.h"
#include "history/TrendScale.h"
#include "window/TrendAxes.h"
#include "window/TrendChartView.h"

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
#include <limits>

namespace {

constexpr qint64 Hour = 60 * 60 * 1000;
constexpr qint64 Day = 24 * Hour;

const QColor LineColour(0x1F, 0x4E, 0x9A);
const QColor AlarmColour(0xFF, 0x00, 0x00);
// The two limits apart at a glance, and both apart from the line and the alarms.
const QColor LowerLimitColour(0x00, 0x80, 0x80);
const QColor UpperLimitColour(0xC0, 0x60, 0x00);

void HideFromLegend(QChart* chart, QAbstractSeries* series)
{
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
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
    alarms_ = new QScatterSeries;
    alarms_->setName(QStringLiteral("Alarm"));
    alarms_->setColor(AlarmColour);
    alarms_->setBorderColor(AlarmColour);
    alarms_->setMarkerSize(7);
    chart_->addSeries(alarms_);
    alarms_->attachAxis(timeAxis_);
    alarms_->attachAxis(valueAxis_);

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
    // The reduction follows the plot's width.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        if (PlotColumns() != drawnColumns_)
            Redraw(false);
    });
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

void TrendWindow::Load()
{
    zoomStack_.clear();
    FollowClock();
    const int ask = ++asked_;
    loading_ = true;
    loadingLabel_->show();
    view_->setCursor(Qt::BusyCursor);
    if (!store_) {
        PointsCame({}, false);
        return;
    }
    // The store answers once the reads are read, on its own thread: the window, and
    // the poll with it, go on meanwhile.
    loadedBatch_ = store_->LastBatch();
    store_->AskPoints(node_.key, from_, to_, this, [this, ask](TrendReads reads, bool ok) {
        // An answer to a range chosen before the last one is of no use any more.
        if (ask == asked_)
            PointsCame(std::move(reads), ok);
    });
}

void TrendWindow::PointsCame(TrendReads reads, bool ok)
{
    points_ = ok ? std::move(reads.points) : std::vector<TrendPoint>();
    gaps_ = ReadingGaps(points_);
    reasons_ = ok ? std::move(reads.reasons) : QStringList{QString()};
    loading_ = false;
    loadingLabel_->hide();
    view_->unsetCursor();
    Redraw(true);
    emit Loaded();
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
    const auto old = std::lower_bound(points_.begin(), points_.end(), from_,
                                      [](const TrendPoint& p, qint64 t) { return p.time < t; });
    points_.erase(points_.begin(), old);
    bool ordered = true;
    for (const HistoryRead& read : reads) {
        if (!Matches(node_.key, read) || read.time < from_ || read.time > to_)
            continue;
        const TrendPoint point{read.time, read.value.value_or(0), KindOf(read),
                               read.value ? 0u : ReasonNumber(read.reason)};
        ordered = ordered && (points_.empty() || points_.back().time <= point.time);
        points_.push_back(point);
    }
    if (!ordered)
        std::stable_sort(points_.begin(), points_.end(),
                         [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; });
    gaps_ = ReadingGaps(points_);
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
    shown_ = ReduceToColumns(points_, viewFrom_, viewTo_, drawnColumns_);

    // A failed read ends a stretch of the line, and so does a time the station was not
    // reading: the line does not run straight across a stop.
    const std::vector<std::pair<qint64, qint64>>& gaps = gaps_;
    size_t gap = 0;
    qint64 previous = std::numeric_limits<qint64>::min();
    std::vector<QList<QPointF>> stretches(1);
    QList<QPointF> alarms;
    bool any = false;
    double low = 0, high = 0;
    for (const TrendPoint& p : shown_) {
        bool stopped = false;
        for (; gap < gaps.size() && gaps[gap].second <= p.time; ++gap)
            stopped = stopped || gaps[gap].first >= previous;
        previous = p.time;
        if (stopped && !stretches.back().isEmpty())
            stretches.emplace_back();
        if (p.kind == TrendKind::Failed) {
            if (!stretches.back().isEmpty())
                stretches.emplace_back();
            continue;
        }
        const QPointF point(double(p.time), double(p.value));
        stretches.back().append(point);
        if (p.kind == TrendKind::Alarm)
            alarms.append(point);
        if (p.time >= viewFrom_ && p.time <= viewTo_) {
            low = any ? std::min(low, point.y()) : point.y();
            high = any ? std::max(high, point.y()) : point.y();
            any = true;
        }
    }
    if (stretches.size() > 1 && stretches.back().isEmpty())
        stretches.pop_back();

    const bool grown = segments_.size() < stretches.size();
    while (segments_.size() < stretches.size()) {
        auto* series = new QLineSeries;
        QPen pen(LineColour);
        pen.setWidthF(1.5);
        series->setPen(pen);
        series->setColor(LineColour);
        if (segments_.empty())
            series->setName(QStringLiteral("Value"));
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
        if (!segments_.empty())
            HideFromLegend(chart_, series);
        segments_.push_back(series);
    }
    while (segments_.size() > stretches.size()) {
        QLineSeries* series = segments_.back();
        segments_.pop_back();
        chart_->removeSeries(series);
        delete series;
    }
    for (size_t i = 0; i < stretches.size(); ++i) {
        // A lone read between two failed ones has no line to stand on: show it as a point.
        segments_[i]->setPointsVisible(stretches[i].size() == 1);
        segments_[i]->replace(stretches[i]);
    }
    if (grown) {
        // The alarm points stay drawn above the line.
        chart_->removeSeries(alarms_);
        chart_->addSeries(alarms_);
        alarms_->attachAxis(timeAxis_);
        alarms_->attachAxis(valueAxis_);
    }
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
    ShowEmptyText(view_, EmptyRangeText(points_, viewFrom_, viewTo_));
    if (fitValues) {
        const ValueScale scale = FitValues(any ? std::optional(std::pair(low, high)) : std::nullopt);
        SetValueRange(scale.min, scale.max);
    }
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
        FollowClock();
        ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
        Redraw(true);
        return;
    }
    viewFrom_ = back.from;
    viewTo_ = back.to;
    SetValueRange(back.low, back.high);
    ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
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
