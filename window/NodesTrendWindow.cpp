/*
 * Draws the history of several nodes as lines in one chart, with an axis for each of the first two
 * units. A change of nodes, range or zoom ends in Load, which asks the history store; LinesCame
 * takes the answer and Redraw makes scales, paths and texts of it. While the span follows the
 * clock, ReadsCommitted appends new reads without asking again. nodes_, removed_, lines_, series_
 * and axisOf_ share one index per line, so a change of nodes must alter the first three together
 * and run RebuildLines before the next Redraw.
 */
#include "window/NodesTrendWindow.h"

#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "history/TrendCursor.h"
#include "history/TrendScale.h"
#include "window/StationWindows.h"
#include "window/TrendAxes.h"
#include "window/TrendChartView.h"
#include "window/TrendLineItem.h"

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// In milliseconds, like the epoch times they are subtracted from; Day is 86,400,000.
constexpr qint64 Hour = 60 * 60 * 1000;
constexpr qint64 Day = 24 * Hour;

// Told apart by colour-blind readers (the Okabe-Ito colours, the pale yellow left out
// for the white plot) and by the line's style as well.
const QColor LineColours[NodesTrendWindow::MaxLines] = {
    QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
    QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x00, 0x00), QColor(0x99, 0x99, 0x99)};
const Qt::PenStyle LineStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

QPen PenOf(int line)
{
    QPen pen(LineColours[line % NodesTrendWindow::MaxLines]);
    pen.setWidthF(1.8);
    pen.setStyle(LineStyles[line % 4]);
    return pen;
}

// Section, slave and register must all agree, so a section that now points at another register
// counts as a different node and may stand beside the old one.
bool SameKey(const NodeKey& a, const NodeKey& b)
{
    return a.section == b.section && a.slave == b.slave && a.reg == b.reg;
}

} // namespace

// The order of steps matters: the controls must exist before a saved view sets the range box, and
// the lines must be built before RangeChosen loads for the first time.
NodesTrendWindow::NodesTrendWindow(std::vector<TrendLineNode> nodes, HistoryStore* store, Clock now,
                                   Available availableNodes, std::optional<TrendViews> views, QStringList selection,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), available(std::move(availableNodes)), store_(store), now_(std::move(now)),
      views_(std::move(views)),
      selection_(std::move(selection))
{
    // Nodes beyond MaxLines are dropped from the end of the selection.
    if (nodes.size() > size_t(MaxLines))
        nodes.resize(MaxLines);
    nodes_ = std::move(nodes);
    removed_.assign(nodes_.size(), false);
    lines_.resize(nodes_.size());
    CreateControls();
    // A view saved for this selection: its nodes (those still offered) and its span.
    if (views_) {
        if (const std::optional<TrendView> saved = views_->Find(selection_)) {
            // The nodes passed in come first, so the search below prefers them to an offered node
            // with the same section.
            std::vector<TrendLineNode> all = nodes_;
            if (available) {
                for (const TrendLineNode& node : available())
                    all.push_back(node);
            }
            std::vector<TrendLineNode> shown;
            // Keeps the saved order of the lines, and with it their colours. A saved section that
            // is no longer known is passed over.
            for (const QString& section : saved->nodes) {
                const auto found = std::find_if(all.begin(), all.end(),
                                                [&](const TrendLineNode& n) { return n.key.section == section; });
                if (found != all.end() && shown.size() < size_t(MaxLines))
                    shown.push_back(*found);
            }
            // If no saved node is left, the window keeps the nodes it was given, but still takes
            // the saved range.
            if (!shown.empty()) {
                nodes_ = shown;
                removed_.assign(nodes_.size(), false);
                lines_.assign(nodes_.size(), {});
            }
            // A stored number outside the four entries is brought back to the nearest: 7 becomes
            // 3, the custom span.
            range_ = Range(std::clamp(saved->range, 0, 3));
            customFrom_ = saved->from;
            customTo_ = saved->to;
            // Without the blocker the box's signal would run SetRange, which loads and saves
            // before the lines are built.
            const QSignalBlocker blocker(rangeBox_);
            rangeBox_->setCurrentIndex(int(range_));
        }
    }
    RebuildLines();
    if (store_)
        connect(store_, &HistoryStore::ReadsCommitted, this, &NodesTrendWindow::ReadsCommitted);
    // RangeChosen rather than SetRange: it loads the span but does not write the view straight
    // back.
    RangeChosen();
}

void NodesTrendWindow::CreateControls()
{
    setObjectName(QStringLiteral("NodesTrendWindow"));
    setWindowTitle(QStringLiteral("Trend of %1 nodes").arg(nodes_.size()));
    resize(1040, 620);
    setFocusPolicy(Qt::StrongFocus);

    rangeBox_ = new QComboBox(this);
    rangeBox_->setObjectName(QStringLiteral("RangeBox"));
    rangeBox_->addItems({QStringLiteral("Last hour"), QStringLiteral("Today"), QStringLiteral("Last 7 days"),
                         QStringLiteral("Custom span")});
    auto makeEdit = [this](const char* name) {
        auto* edit = new QDateTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        // The two edits and "Show" serve the custom span only; RangeChosen opens them for it.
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
    addBox_ = new QComboBox(this);
    addBox_->setObjectName(QStringLiteral("AddBox"));
    addButton_ = new QPushButton(QStringLiteral("Add"), this);
    addButton_->setObjectName(QStringLiteral("AddButton"));
    removeBox_ = new QComboBox(this);
    removeBox_->setObjectName(QStringLiteral("RemoveBox"));
    removeButton_ = new QPushButton(QStringLiteral("Remove"), this);
    removeButton_->setObjectName(QStringLiteral("RemoveButton"));

    auto* top = new QHBoxLayout;
    auto addLabelled = [this](QHBoxLayout* row, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field);
    };
    addLabelled(top, QStringLiteral("Range"), rangeBox_);
    addLabelled(top, QStringLiteral("From"), fromEdit_);
    addLabelled(top, QStringLiteral("To"), toEdit_);
    top->addWidget(showButton_);
    top->addWidget(loadingLabel_);
    top->addStretch();
    top->addWidget(exportButton_);
    top->addWidget(imageButton_);
    auto* second = new QHBoxLayout;
    addLabelled(second, QStringLiteral("Node"), addBox_);
    second->addWidget(addButton_);
    addLabelled(second, QStringLiteral("Line"), removeBox_);
    second->addWidget(removeButton_);
    second->addStretch();

    chart_ = new QChart;
    chart_->setTitle(store_ && store_->IsOpen() ? QString() : QStringLiteral("History unavailable"));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    timeAxis_->setVisible(false);
    RoundTimeAxis(chart_);
    // Two value axes, left and right, are made once and reused; RebuildLines gives them their
    // units and hides the one not needed.
    for (Qt::Alignment side : {Qt::AlignLeft, Qt::AlignRight}) {
        auto* axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%g"));
        chart_->addAxis(axis, side);
        valueAxes_.push_back(axis);
    }
    item_ = new TrendLineItem(chart_);
    cursorLine_ = new QGraphicsLineItem(chart_);
    cursorLine_->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
    cursorLine_->setZValue(item_->zValue() + 1);
    cursorLine_->hide();

    view_ = new TrendChartView(chart_, this);
    view_->setObjectName(QStringLiteral("ChartView"));
    view_->setMouseTracking(true);
    // A graphics view's mouse events go to its viewport, so the filter that moves the cursor must
    // sit there.
    view_->viewport()->installEventFilter(this);
    cursorBox_ = new QLabel(this);
    cursorBox_->setObjectName(QStringLiteral("CursorBox"));
    cursorBox_->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addWidget(view_, 1);
    layout->addWidget(cursorBox_);

    // This signal also comes when code changes the index, which is why each setCurrentIndex on the
    // box elsewhere stands behind a blocker.
    connect(rangeBox_, &QComboBox::currentIndexChanged, this, [this](int index) { SetRange(Range(index)); });
    connect(showButton_, &QPushButton::clicked, this, [this] {
        SetCustomRange(fromEdit_->dateTime(), toEdit_->dateTime());
    });
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        const QString path = AskSaveFile(QStringLiteral("Export CSV"), QStringLiteral("csv"),
                                         QStringLiteral("CSV files (*.csv)"));
        if (!path.isEmpty())
            ExportCsv(path);
    });
    connect(imageButton_, &QPushButton::clicked, this, [this] {
        const QString path = AskSaveFile(QStringLiteral("Save image"), QStringLiteral("png"),
                                         QStringLiteral("PNG images (*.png)"));
        if (!path.isEmpty())
            SaveImage(path);
    });
    connect(addButton_, &QPushButton::clicked, this, [this] {
        if (!available)
            return;
        // The box keeps only the section. The node is looked up again in the current offer, so one
        // that has gone since the box was filled is not added.
        const QString section = addBox_->currentData().toString();
        for (const TrendLineNode& node : available()) {
            if (node.key.section == section) {
                AddNode(node);
                break;
            }
        }
    });
    connect(removeButton_, &QPushButton::clicked, this, [this] {
        if (removeBox_->currentIndex() >= 0)
            RemoveNode(removeBox_->currentIndex());
    });
    connect(view_, &TrendChartView::Zoomed, this, [this] {
        // Dragging set the time axis: the span it shows now is asked for again.
        const QDateTimeAxis* axis = timeAxis_;
        // viewFrom_ and viewTo_ still hold the span from before the drag, which ZoomTo puts on the
        // stack for the way back.
        ZoomTo(axis->min().toMSecsSinceEpoch(), axis->max().toMSecsSinceEpoch());
    });
    connect(view_, &TrendChartView::BackRequested, this, &NodesTrendWindow::ZoomBack);
}

// Makes all series, axis numbers and legend entries anew from nodes_. The new lines start visible
// and without points, so hidden lines show again and the paths are missing until the next Redraw.
void NodesTrendWindow::RebuildLines()
{
    // removeSeries hands the series back to the caller, so it is deleted here.
    for (QLineSeries* series : series_) {
        chart_->removeSeries(series);
        delete series;
    }
    series_.clear();
    axisOf_.clear();
    QStringList units;
    std::vector<TrendLineItem::Line> drawn;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const TrendLineNode& node = nodes_[i];
        if (!units.contains(node.unit))
            units << node.unit;
        const int unit = int(units.indexOf(node.unit));
        // Units are numbered by first appearance: for °C, bar, °C, V the lines get 0, 1, 0 and -1.
        // With -1 the line has no axis of its own unit, and Redraw scales it into the left one.
        axisOf_.push_back(unit < 2 ? unit : -1);
        auto* series = new QLineSeries;
        series->setPen(PenOf(int(i)));
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        // A line with -1 is attached to the left axis, since its scaled points are in that axis's
        // numbers.
        series->attachAxis(valueAxes_[size_t(std::max(axisOf_.back(), 0))]);
        series_.push_back(series);
        drawn.push_back({{}, PenOf(int(i)), series, true});
        for (QLegendMarker* marker : chart_->legend()->markers(series)) {
            marker->setLabel(LegendText(int(i)));
            // The captured index holds only until the next rebuild, which removes this series
            // together with its legend entry.
            connect(marker, &QLegendMarker::clicked, this, [this, i] { SetLineVisible(int(i), !LineVisible(int(i))); });
        }
    }
    for (size_t a = 0; a < valueAxes_.size(); ++a) {
        // An axis whose nodes have no unit is titled "Value"; an axis with no unit assigned to it
        // is hidden.
        valueAxes_[a]->setTitleText(a < size_t(units.size()) ? (units[qsizetype(a)].isEmpty() ? QStringLiteral("Value")
                                                                                            : units[qsizetype(a)])
                                                             : QString());
        valueAxes_[a]->setVisible(a < size_t(units.size()));
    }
    item_->SetLines(std::move(drawn));
    setWindowTitle(QStringLiteral("Trend of %1 nodes").arg(nodes_.size()));
    removeBox_->clear();
    for (size_t i = 0; i < nodes_.size(); ++i)
        removeBox_->addItem(nodes_[i].name);
    FillAddBox();
}

// Offers the nodes not yet shown. It must run after each change of nodes_ or of the offer, as it
// also sets both buttons.
void NodesTrendWindow::FillAddBox()
{
    addBox_->clear();
    if (available) {
        for (const TrendLineNode& node : available()) {
            const bool shown = std::any_of(nodes_.begin(), nodes_.end(),
                                           [&](const TrendLineNode& n) { return SameKey(n.key, node.key); });
            if (!shown)
                addBox_->addItem(node.name, node.key.section);
        }
    }
    // Adding needs a node to add and a free line; the last line cannot be removed.
    addButton_->setEnabled(addBox_->count() > 0 && nodes_.size() < size_t(MaxLines));
    removeButton_->setEnabled(nodes_.size() > 1);
}

// Builds texts such as "Tank (V, scaled) (removed)". "scaled" warns that the line is not to be
// read off the axis; it goes with the unit and is left out when the node has none.
QString NodesTrendWindow::LegendText(int line) const
{
    const TrendLineNode& node = nodes_[size_t(line)];
    QString text = node.name;
    if (!node.unit.isEmpty())
        text += QStringLiteral(" (%1%2)").arg(node.unit, size_t(line) < axisOf_.size() && axisOf_[size_t(line)] < 0
                                                             ? QStringLiteral(", scaled")
                                                             : QString());
    if (removed_[size_t(line)])
        text += QStringLiteral(" (removed)");
    return text;
}

bool NodesTrendWindow::LineVisible(int line) const
{
    return item_->Lines()[size_t(line)].visible;
}

// The flag is kept in the drawn line itself. Redraw leaves hidden lines out of the axis range, so
// the remaining lines may be rescaled.
void NodesTrendWindow::SetLineVisible(int line, bool visible)
{
    item_->Lines()[size_t(line)].visible = visible;
    for (QLegendMarker* marker : chart_->legend()->markers(series_[size_t(line)])) {
        // A hidden line's entry greyed, as the legend's own convention.
        QColor colour = PenOf(line).color();
        if (!visible)
            colour.setAlpha(60);
        marker->setLabelBrush(visible ? QBrush(Qt::black) : QBrush(Qt::gray));
        marker->setPen(QPen(colour));
        marker->setBrush(colour);
    }
    Redraw();
}

// A scaled line answers with the left axis, the one it is drawn into.
QValueAxis* NodesTrendWindow::AxisOf(int line) const
{
    return valueAxes_[size_t(std::max(axisOf_[size_t(line)], 0))];
}

std::vector<QValueAxis*> NodesTrendWindow::ValueAxes() const
{
    std::vector<QValueAxis*> shown;
    for (QValueAxis* axis : valueAxes_) {
        if (axis->isVisible())
            shown.push_back(axis);
    }
    return shown;
}

// Returns false, with nothing changed, when the window is full or already shows the node.
// RebuildLines must come before Load, because without a store Load redraws at once.
bool NodesTrendWindow::AddNode(const TrendLineNode& node)
{
    if (nodes_.size() >= size_t(MaxLines)
        || std::any_of(nodes_.begin(), nodes_.end(), [&](const TrendLineNode& n) { return SameKey(n.key, node.key); }))
        return false;
    nodes_.push_back(node);
    removed_.push_back(false);
    lines_.push_back({});
    RebuildLines();
    SaveView();
    Load();
    return true;
}

// Keeps at least one line, since the suggested name of a saved file is taken from the first node.
void NodesTrendWindow::RemoveNode(int line)
{
    if (line < 0 || size_t(line) >= nodes_.size() || nodes_.size() <= 1)
        return;
    nodes_.erase(nodes_.begin() + line);
    removed_.erase(removed_.begin() + line);
    lines_.erase(lines_.begin() + line);
    RebuildLines();
    SaveView();
    Load();
}

// The line and its points stay on the chart; only the legend says that the node is gone. The add
// box is filled again because the offer may have changed too.
void NodesTrendWindow::MarkRemoved(const NodeKey& key)
{
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (SameKey(nodes_[i].key, key) && !removed_[i]) {
            removed_[i] = true;
            for (QLegendMarker* marker : chart_->legend()->markers(series_[i]))
                marker->setLabel(LegendText(int(i)));
        }
    }
    FillAddBox();
}

void NodesTrendWindow::SetRange(Range range)
{
    range_ = range;
    {
        // When code calls this, the box's signal would lead back here and load a second time.
        const QSignalBlocker blocker(rangeBox_);
        rangeBox_->setCurrentIndex(int(range));
    }
    RangeChosen();
    SaveView();
}

// Takes the two times in either order. Two equal times make no span, and RangeChosen then puts the
// last hour in their place.
void NodesTrendWindow::SetCustomRange(const QDateTime& from, const QDateTime& to)
{
    customFrom_ = std::min(from, to).toMSecsSinceEpoch();
    customTo_ = std::max(from, to).toMSecsSinceEpoch();
    range_ = Range::Custom;
    {
        const QSignalBlocker blocker(rangeBox_);
        rangeBox_->setCurrentIndex(int(range_));
    }
    RangeChosen();
    SaveView();
}

void NodesTrendWindow::RangeChosen()
{
    const bool custom = range_ == Range::Custom;
    fromEdit_->setEnabled(custom);
    toEdit_->setEnabled(custom);
    showButton_->setEnabled(custom);
    if (custom && customTo_ <= customFrom_) {
        // A custom span not told yet: the last hour to begin with.
        customTo_ = now_().toMSecsSinceEpoch();
        customFrom_ = customTo_ - Hour;
    }
    if (custom)
        ShowSpan(fromEdit_, toEdit_, customFrom_, customTo_);
    // Zoom steps belong to the range they were made in. The stack must be empty before Load, or
    // FollowClock would keep the zoomed view.
    zoomStack_.clear();
    Load();
}

// Sets from_ and to_ to the whole chosen range as of now. The span in view follows them only
// without a zoom, so a zoomed view stands still while the clock runs.
void NodesTrendWindow::FollowClock()
{
    const QDateTime now = now_();
    switch (range_) {
    case Range::LastHour: to_ = now.toMSecsSinceEpoch(); from_ = to_ - Hour; break;
    case Range::Today:
        to_ = now.toMSecsSinceEpoch();
        // From local midnight: at 14:30 the span is fourteen and a half hours.
        from_ = QDateTime(now.date(), QTime(0, 0)).toMSecsSinceEpoch();
        break;
    // Seven times 24 hours back from now, not seven calendar days.
    case Range::Last7Days: to_ = now.toMSecsSinceEpoch(); from_ = to_ - 7 * Day; break;
    case Range::Custom: from_ = customFrom_; to_ = customTo_; break;
    }
    if (zoomStack_.empty()) {
        viewFrom_ = from_;
        viewTo_ = to_;
    }
    if (Live())
        ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
}

// Before the first layout the plot has no width, so it is estimated from the view's: 1040 gives
// 880 columns, and 200 would give 40, which is raised to 100. The floor also keeps LinesCame from
// dividing by zero.
int NodesTrendWindow::PlotColumns() const
{
    const int width = int(chart_->plotArea().width());
    return std::max(width > 0 ? width : view_->width() - 160, 100);
}

void NodesTrendWindow::Load()
{
    FollowClock();
    // Each request gets a number, and only the answer to the newest is used. After two quick
    // zooms, numbers 5 and 6, answer 5 is dropped and "Loading…" stays until 6 arrives.
    const int ask = ++asked_;
    loading_ = true;
    loadingLabel_->show();
    followed_ = 0;
    // Without a store an empty answer is given at once, so the loading label goes and Loaded is
    // still emitted.
    if (!store_) {
        LinesCame({}, false);
        return;
    }
    std::vector<NodeKey> keys;
    for (const TrendLineNode& node : nodes_)
        keys.push_back(node.key);
    // Batches up to this one count as part of the answer; ReadsCommitted skips them, so that no
    // read is added twice.
    loadedBatch_ = store_->LastBatch();
    // Reduced to the plot's columns on the history's thread: the window gets a few
    // points per column whatever the span.
    store_->AskTrend(keys, viewFrom_, viewTo_, PlotColumns(), this,
                     [this, ask](std::vector<TrendReads> lines, bool ok) {
                         if (ask == asked_)
                             LinesCame(std::move(lines), ok);
                     });
}

void NodesTrendWindow::LinesCame(std::vector<TrendReads> lines, bool ok)
{
    // The time one plot column covers, at least 1 ms: an hour over 900 columns gives 3,600,000 /
    // 900 = 4000 ms, and CursorReach is given twice that, 8000.
    const qint64 column = std::max<qint64>((viewTo_ - viewFrom_) / PlotColumns(), 1);
    for (size_t i = 0; i < lines_.size(); ++i) {
        LineData& line = lines_[i];
        if (ok && i < lines.size()) {
            line.points = std::move(lines[i].points);
            line.reasons = std::move(lines[i].reasons);
            line.reduced = lines[i].reduced;
            line.count = lines[i].count;
        } else {
            // After a failed request the old points must go, as they belong to another span.
            line.points.clear();
            // Entry 0 is blank and stands for no reason, so a point's reason number 0 can always
            // be looked up.
            line.reasons = QStringList{QString()};
            line.reduced = false;
            line.count = {};
        }
        line.reach = CursorReach(line.points, 2 * column);
    }
    loading_ = false;
    loadingLabel_->hide();
    Redraw();
    emit Loaded();
}

// Adds reads only to an unzoomed live span that has finished loading, and only from a batch newer
// than the last one taken in.
void NodesTrendWindow::ReadsCommitted(qint64 batch, const QList<HistoryRead>& reads)
{
    if (loading_ || batch <= loadedBatch_ || !Live() || !zoomStack_.empty())
        return;
    loadedBatch_ = batch;
    // Moves to_ up to now first; against the old end of the span the new reads would count as too
    // late and be skipped.
    FollowClock();
    // The run's new reads go on at the end of their lines; once they are more than the
    // plot has columns, the history reduces the span again.
    for (const HistoryRead& read : reads) {
        for (size_t i = 0; i < nodes_.size(); ++i) {
            if (!Matches(nodes_[i].key, read) || read.time < from_ || read.time > to_)
                continue;
            LineData& line = lines_[i];
            quint32 reason = 0;
            // A point carries its reason as an index into the line's list. A reason met before
            // reuses its entry, a new one is appended, and a read with a value keeps 0.
            if (!read.value && !read.reason.isEmpty()) {
                qsizetype number = line.reasons.indexOf(read.reason);
                if (number < 0) {
                    number = line.reasons.size();
                    line.reasons.append(read.reason);
                }
                reason = quint32(number);
            }
            const TrendPoint point{read.time, read.value.value_or(0), KindOf(read), reason};
            // Keeps the points in time order even if a read arrives late, and puts it behind those
            // of equal time: 20 goes into 10, 20, 30 just before 30. The searches by time below
            // depend on this order.
            const auto at = std::upper_bound(line.points.begin(), line.points.end(), point.time,
                                             [](qint64 t, const TrendPoint& p) { return t < p.time; });
            line.points.insert(at, point);
            // The first number counts reads, the second those without a value.
            line.count += {1, read.value ? 0 : 1};
            ++followed_;
        }
    }
    for (LineData& line : lines_) {
        // With from_ at 100 and points at 80, 95 and 105, the search finds 105; 95 stays as the
        // read before the span and 80 is erased.
        const auto old = std::lower_bound(line.points.begin(), line.points.end(), from_,
                                          [](const TrendPoint& p, qint64 t) { return p.time < t; });
        // The nearest read before the span stays, for the line to run on to the edge.
        if (old != line.points.begin())
            line.points.erase(line.points.begin(), std::prev(old));
    }
    // followed_ counts the added reads of all lines together; Load sets it back to 0.
    if (followed_ > PlotColumns()) {
        Load();
        return;
    }
    Redraw();
}

// Runs in a fixed order: value ranges, axis scales, paths, time axis, cursor. Scaled lines need
// the left axis already fitted, and the cursor's position needs the new time axis.
void NodesTrendWindow::Redraw()
{
    // Per axis: the values in view of its visible lines.
    std::vector<std::optional<std::pair<double, double>>> ranges(valueAxes_.size());
    std::vector<bool> engineering(valueAxes_.size(), false);
    std::vector<std::optional<std::pair<double, double>>> own(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i) {
        for (const TrendPoint& p : lines_[i].points) {
            // A failed read is stored with the value 0, which would wrongly stretch the range down
            // or up to zero.
            if (p.kind == TrendKind::Failed || p.time < viewFrom_ || p.time > viewTo_)
                continue;
            own[i] = own[i] ? std::pair(std::min(own[i]->first, p.value), std::max(own[i]->second, p.value))
                            : std::pair(p.value, p.value);
        }
        const int axis = std::max(axisOf_[i], 0);
        if (nodes_[i].engineering)
            engineering[size_t(axis)] = true;
        // Hidden lines, scaled lines and lines without a value in view do not widen an axis; an
        // axis left without a range is still passed to the fitting below.
        if (axisOf_[i] < 0 || !own[i] || !LineVisible(int(i)))
            continue;
        auto& range = ranges[size_t(axis)];
        range = range ? std::pair(std::min(range->first, own[i]->first), std::max(range->second, own[i]->second))
                      : *own[i];
    }
    for (size_t a = 0; a < valueAxes_.size(); ++a)
        ShowValueScale(valueAxes_[a], engineering[a] ? FitEngineering(ranges[a]) : FitValues(ranges[a]));

    // The lines, their breaks at failed reads and where the station was not reading.
    std::vector<TrendLineItem::Line>& drawn = item_->Lines();
    const QValueAxis* left = valueAxes_[0];
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const std::vector<TrendPoint>& points = lines_[i].points;
        const auto gaps = ReadingGaps(points);
        // A unit without an axis of its own is scaled into the left one's view.
        double scale = 1, shift = 0;
        if (axisOf_[i] < 0 && own[i]) {
            // The floor keeps a flat line, whose span is 0, from dividing by zero.
            const double span = std::max(own[i]->second - own[i]->first, 1e-9);
            // Spreads the line over the middle nine tenths of the left axis. With values 0 to 10
            // and an axis of 0 to 100, scale is 90 / 10 = 9 and shift is 5, so 0 is drawn at 5 and
            // 10 at 95.
            scale = (left->max() - left->min()) * 0.9 / span;
            shift = left->min() + (left->max() - left->min()) * 0.05 - own[i]->first * scale;
        }
        std::vector<QPointF> path;
        path.reserve(points.size() + gaps.size());
        size_t gap = 0;
        for (const TrendPoint& p : points) {
            bool stopped = false;
            // Gaps and points are both in time order, so one index walks the gaps once. Every gap
            // ended by this point is passed, and however many there are, they add a single NaN
            // point that breaks the path.
            for (; gap < gaps.size() && gaps[gap].second <= p.time; ++gap)
                stopped = true;
            if (stopped)
                path.emplace_back(double(p.time), std::nan(""));
            if (p.kind == TrendKind::Failed)
                path.emplace_back(double(p.time), std::nan(""));
            else
                path.emplace_back(double(p.time), p.value * scale + shift);
        }
        drawn[i].points = std::move(path);
    }
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(viewFrom_), QDateTime::fromMSecsSinceEpoch(viewTo_));
    ShowTimeTicks(chart_, viewFrom_, viewTo_);
    ShowEmptyText(view_, EmptyText());
    item_->Changed();
    ShowCursor();
}

// Gives one text per line that has nothing to show, even when other lines are drawn, and one for
// each flat line. An empty result means that nothing needs to be said.
QString NodesTrendWindow::EmptyText() const
{
    // Said when no line has a value to draw, for every line.
    QStringList texts;
    bool anyValue = false;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const std::vector<TrendPoint>& points = lines_[i].points;
        // Reduced points no longer tell how many reads there were, so the counts kept with the
        // line are passed along.
        const QString text = lines_[i].reduced ? EmptyRangeText(points, viewFrom_, viewTo_, lines_[i].count)
                                               : EmptyRangeText(points, viewFrom_, viewTo_);
        if (text.isEmpty()) {
            anyValue = true;
            // A line whose every value is the same says so, next to its flat line.
            double low = 0, high = 0;
            bool first = true;
            int values = 0;
            for (const TrendPoint& p : points) {
                if (p.kind == TrendKind::Failed || p.time < viewFrom_ || p.time > viewTo_)
                    continue;
                low = first ? p.value : std::min(low, p.value);
                high = first ? p.value : std::max(high, p.value);
                first = false;
                ++values;
            }
            // A single value is not called flat; it takes at least two that agree.
            if (values > 1 && low == high)
                texts << QStringLiteral("%1: every value %2").arg(nodes_[i].name,
                                                                 CursorText({CursorRead::Value, low}, {},
                                                                            nodes_[i].decimals, nodes_[i].unit));
            continue;
        }
        texts << nodes_[i].name + QStringLiteral(": ") + text;
    }
    if (anyValue && texts.isEmpty())
        return QString();
    return texts.join(QLatin1Char('\n'));
}

// Keeps the cursor inside the span in view, so a time beyond an edge lands on that edge.
void NodesTrendWindow::SetCursor(qint64 time)
{
    cursor_ = std::clamp(time, viewFrom_, viewTo_);
    ShowCursor();
}

QStringList NodesTrendWindow::CursorTexts() const
{
    QStringList texts;
    if (!cursor_)
        return texts;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const LineData& line = lines_[i];
        texts << nodes_[i].name + QStringLiteral(": ")
                + CursorText(ReadAt(line.points, *cursor_, line.reach), line.reasons, nodes_[i].decimals,
                             nodes_[i].unit);
    }
    return texts;
}

// Moves the cursor to the next read among all lines, hidden ones included. Without a cursor it
// starts 1 ms outside the view, so that a read exactly on the edge is not stepped over.
void NodesTrendWindow::StepCursor(bool forward)
{
    std::vector<const std::vector<TrendPoint>*> lines;
    for (const LineData& line : lines_)
        lines.push_back(&line.points);
    SetCursor(StepRead(lines, cursor_.value_or(forward ? viewFrom_ - 1 : viewTo_ + 1), forward, viewFrom_, viewTo_));
}

void NodesTrendWindow::ShowCursor()
{
    if (!cursor_) {
        cursorLine_->hide();
        cursorBox_->setText(QStringLiteral("Move the mouse over the chart to read the lines at a time"));
        return;
    }
    const QRectF plot = chart_->plotArea();
    // All lines share the time axis and only x is used, so the first series will do for the
    // mapping.
    const double x = chart_->mapToPosition(QPointF(double(*cursor_), 0), series_.empty() ? nullptr : series_[0]).x();
    cursorLine_->setLine(x, plot.top(), x, plot.bottom());
    // The cursor keeps its time when the view moves on, and its line is hidden while that time
    // lies outside the plot.
    cursorLine_->setVisible(x >= plot.left() && x <= plot.right());
    cursorBox_->setText(QDateTime::fromMSecsSinceEpoch(*cursor_).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        + QStringLiteral("   ") + CursorTexts().join(QStringLiteral("   ")));
}

bool NodesTrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::MouseMove && !series_.empty()) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The position goes from viewport to scene to chart coordinates, the ones plotArea and
        // mapToValue use. The event is passed on afterwards, so the view still gets its mouse
        // moves.
        const QPointF inChart = chart_->mapFromScene(view_->mapToScene(move->position().toPoint()));
        if (chart_->plotArea().contains(inChart))
            SetCursor(qint64(chart_->mapToValue(inChart, series_[0]).x()));
    }
    return QWidget::eventFilter(watched, event);
}

void NodesTrendWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        StepCursor(event->key() == Qt::Key_Right);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Takes the ends in either order. As long as the stack holds a step, FollowClock leaves the view
// alone and ReadsCommitted adds nothing.
void NodesTrendWindow::ZoomTo(qint64 from, qint64 to)
{
    if (to < from)
        std::swap(from, to);
    zoomStack_.push_back({viewFrom_, viewTo_});
    viewFrom_ = from;
    viewTo_ = to;
    ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
    // A zoom asks the history again, for the columns of the new span.
    Load();
}

void NodesTrendWindow::ZoomBack()
{
    if (zoomStack_.empty())
        return;
    const ZoomStep back = zoomStack_.back();
    zoomStack_.pop_back();
    // Only a step between two zooms is restored as it was. Leaving the last zoom ignores the
    // stored span: with the stack empty, FollowClock in Load sets the range as of now, so a live
    // view returns to the present.
    if (!zoomStack_.empty()) {
        viewFrom_ = back.from;
        viewTo_ = back.to;
    }
    ShowSpan(fromEdit_, toEdit_, viewFrom_, viewTo_);
    Load();
}

// Stores the sections, the range and the custom span under the selection the window was opened
// with, so adding or removing nodes does not change where the view is found again. A zoom is not
// stored.
void NodesTrendWindow::SaveView()
{
    if (!views_)
        return;
    TrendView view;
    for (const TrendLineNode& node : nodes_)
        view.nodes << node.key.section;
    view.range = int(range_);
    view.from = customFrom_;
    view.to = customTo_;
    if (!views_->Save(selection_, view))
        Tell(views_->Error());
}

void NodesTrendWindow::Tell(const QString& text)
{
    // A message handler, when set, replaces the modal box, so nothing waits for the operator.
    if (message) {
        message(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    RunModal(box, modal);
}

// Returns an empty path when the operator cancels, which the callers take as nothing to do. The
// suggestion is named after the first node, in the current directory.
QString NodesTrendWindow::AskSaveFile(const QString& caption, const QString& suffix, const QString& filter)
{
    const QString suggested = QDir::current().filePath(FileNameOf(nodes_.front().name) + QLatin1Char('.') + suffix);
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

// Writes the span in view, so a zoom narrows the export too. Returns true only after Finish has
// succeeded; each failure before that is told to the operator and ends the export.
bool NodesTrendWindow::ExportCsv(const QString& path)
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
    // Every read in view, not the reduced points; node after node, each in time order.
    for (const TrendLineNode& node : nodes_) {
        const CsvValueForm form{node.unit, node.decimals};
        // Each read goes to the writer as the store delivers it, so a long span need not be held
        // in memory here.
        if (!store_->Reads(node.key, viewFrom_, viewTo_,
                           [&writer, &form](const HistoryRead& read) { writer.Add(read, form); })) {
            Tell(QStringLiteral("History unavailable: ") + (store_ ? store_->Error() : QString()));
            return false;
        }
    }
    if (!writer.Finish()) {
        Tell(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
        return false;
    }
    return true;
}

// Saves the chart as it stands on screen, cursor line included but without the cursor's text,
// which is a label outside the view. The format is PNG whatever suffix the path has.
bool NodesTrendWindow::SaveImage(const QString& path)
{
    QImageWriter writer(path, "png");
    if (!writer.write(view_->grab().toImage())) {
        Tell(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.errorString()));
        return false;
    }
    return true;
}
