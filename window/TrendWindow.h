#pragma once
// The trend of one node: its values over a range as a line, failed reads as gaps,
// alarms as red points and, for a custom analog rule, the two limits as horizontal
// lines. The window is given everything it shows when it is made (the node, the
// history store it reads and follows, the clock) and knows nothing of the main window.
// The reads come reduced to the plot's pixel columns from the history's thread, and a
// zoom asks again for its span; the line is one path with its breaks (TrendLineItem).
#include "history/HistoryRecord.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class HistoryStore;
class QChart;
class QComboBox;
class QDialog;
class QDateTimeAxis;
class QDateTimeEdit;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class TrendChartView;
class TrendLineItem;

// The node a trend shows.
struct TrendNode {
    NodeKey key;
    QString name;
    // Set for a node with a custom analog rule.
    std::optional<quint16> lowerLimit, upperLimit;
};

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    enum class Range { LastHour, Today, Last7Days, Custom };
    using Clock = std::function<QDateTime()>;

    TrendWindow(TrendNode node, HistoryStore* store, Clock now, QWidget* parent = nullptr);

    // The save dialog (caption, suggested path, filter; empty when cancelled) and the
    // message box. Tests set them to answer without a modal window.
    std::function<QString(const QString& caption, const QString& suggested, const QString& filter)> chooseSaveFile;
    std::function<void(const QString& text)> message;
    // Shows the window's modal dialogs when set (see RunModal in window/StationWindows.h).
    std::function<void(QDialog& dialog)> modal;

    const TrendNode& Node() const { return node_; }
    void SetRange(Range range);
    // The custom span, local times.
    void SetCustomRange(const QDateTime& from, const QDateTime& to);
    Range CurrentRange() const { return range_; }
    // The range chosen, and the part of it in view (the same until a zoom); ms since
    // the epoch.
    qint64 RangeFrom() const { return from_; }
    qint64 RangeTo() const { return to_; }
    qint64 ViewFrom() const { return viewFrom_; }
    qint64 ViewTo() const { return viewTo_; }
    // Shows [from, to] × [low, high], as dragging that rectangle does; ZoomBack goes
    // back one step, as the right click does.
    void ZoomTo(qint64 from, qint64 to, double low, double high);
    void ZoomBack();
    int ZoomDepth() const { return int(zoomStack_.size()); }

    // The reads of the range are being read from the store (the window goes on, the
    // chart shows what it showed until they come).
    bool IsLoading() const { return loading_ || detailLoading_; }
    // The text of the tooltip at `time` over the plot: the failed read nearest to it
    // in the gap there, with its reason; empty outside gaps.
    QString GapTipAt(qint64 time) const;

    // The reads of the range as the history gave them (every read of a short range, a
    // few per pixel column of a long one) and those of the run since; what the plot shows
    // of them, or of a zoom's own answer, after the reduction.
    std::span<const TrendPoint> Points() const;
    const std::vector<TrendPoint>& Shown() const { return shown_; }
    QChart* Chart() const { return chart_; }
    TrendChartView* View() const { return view_; }
    // The value line as drawn.
    TrendLineItem* Line() const { return item_; }

    // The reads in view as CSV; the chart as PNG. False after telling why.
    bool ExportCsv(const QString& path);
    bool SaveImage(const QString& path);

signals:
    // The reads asked for have come and are drawn.
    void Loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ZoomStep {
        qint64 from, to;
        double low, high;
    };

    void CreateControls();
    void RangeChosen();
    void ExportCsvClick();
    void SaveImageClick();
    // Works out the range by the clock and asks the store for its reads.
    void Load();
    void PointsCame(TrendReads reads, bool ok, int columns, qint64 from, qint64 to);
    // Asks the history for the reads in view, reduced to the plot's columns.
    void AskDetail();
    void DetailCame(TrendReads reads, bool ok, int columns);
    // The points of an answer, their reasons numbered as reasons_ numbers them.
    std::vector<TrendPoint> Renumbered(TrendReads& reads);
    // True when an answer for `asked` columns does not fit the plot as it is now.
    bool Misfits(int asked) const;
    // The number of a failed read's reason in reasons_.
    quint16 ReasonNumber(const QString& reason);
    // Moves a range that ends now on to the clock.
    void FollowClock();
    void ReadsCommitted(qint64 batch, const QList<HistoryRead>& reads);
    // Reduces the points in view to the plot's width and draws them; fitValues sets the
    // value axis to what is shown.
    void Redraw(bool fitValues);
    void SetValueRange(double low, double high);
    int PlotColumns() const;
    void Tell(const QString& text);
    QString AskSaveFile(const QString& caption, const QString& suffix, const QString& filter);
    bool Live() const { return range_ != Range::Custom; }

    TrendNode node_;
    QPointer<HistoryStore> store_;
    Clock now_;
    Range range_ = Range::LastHour;
    qint64 customFrom_ = 0, customTo_ = 0;
    qint64 from_ = 0, to_ = 0;
    qint64 viewFrom_ = 0, viewTo_ = 0;
    std::vector<ZoomStep> zoomStack_;
    // The range's points, with the nearest read on either side of it for the line to run
    // on to the plot's edges.
    std::vector<TrendPoint> points_;
    // The answer for the span in view while zoomed; empty until it comes.
    std::vector<TrendPoint> detail_;
    bool detailCame_ = false;
    // The answers were reduced: a column had more reads than it kept.
    bool rangeReduced_ = false, detailReduced_ = false;
    // Their counts of the reads in their spans, the run's since added.
    ReadCounts rangeCount_, detailCount_;
    // The last batch of the store that points_ holds.
    qint64 loadedBatch_ = 0;
    // The columns the range's and the zoom's answers were reduced to; the run's reads
    // added since the range's answer.
    int rangeColumns_ = 0, detailColumns_ = 0;
    int followed_ = 0;
    // The range points_ are of (it moves on with the run's reads).
    qint64 heldFrom_ = 0, heldTo_ = -1;
    // The reasons of failed reads, by the numbers their points carry.
    QStringList reasons_{QString()};
    // Counts the askings, so that only the answer to the last one is drawn.
    int asked_ = 0, detailAsked_ = 0;
    bool loading_ = false, detailLoading_ = false;
    std::vector<TrendPoint> shown_;
    double valueLow_ = 0, valueHigh_ = 100;
    int drawnColumns_ = 0;

    QComboBox* rangeBox_;
    QDateTimeEdit *fromEdit_, *toEdit_;
    QPushButton *showButton_, *exportButton_, *imageButton_;
    QLabel* loadingLabel_;
    QChart* chart_;
    TrendChartView* view_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    // The line's legend entry and axes; the line itself is drawn by item_.
    QLineSeries* line_;
    TrendLineItem* item_;
    QScatterSeries* alarms_;
    QLineSeries *lower_ = nullptr, *upper_ = nullptr;
};
