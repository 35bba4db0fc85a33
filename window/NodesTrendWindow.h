#pragma once
// The trend of several nodes in one chart (up to MaxLines): one line each, in colours
// and line styles told apart also by colour-blind readers; a legend of names and units
// whose click hides and shows a line; one value axis per unit (the first two units left
// and right, further units scaled into the left one's view); one time axis with the
// range, zoom and live follow of the one-node trend for all lines; a cursor that reads
// every line at the mouse's time, stepped from read to read by the arrow keys. The reads
// come reduced to the plot's pixel columns from the history's thread, asked again at
// every zoom.
#include "history/HistoryRecord.h"
#include "history/TrendViews.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class HistoryStore;
class QChart;
class QComboBox;
class QDateTimeAxis;
class QDateTimeEdit;
class QDialog;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;
class TrendChartView;
class TrendLineItem;

// A node a line shows.
struct TrendLineNode {
    NodeKey key;
    QString name;
    QString unit;
    int decimals = -1; // -1: as few digits as give the value exactly
    // A plain register's axis stays within 0..65535; an engineering value's fits its data.
    bool engineering = false;
};

class NodesTrendWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLines = 8;
    enum class Range { LastHour, Today, Last7Days, Custom };
    using Clock = std::function<QDateTime()>;

    // `selection`: the sections the window was opened for, by which its view is saved in
    // `views` (none: not saved).
    // `available`: the nodes the add box offers (the station's list), also those a saved
    // view may bring back.
    using Available = std::function<std::vector<TrendLineNode>()>;
    NodesTrendWindow(std::vector<TrendLineNode> nodes, HistoryStore* store, Clock now, Available available = {},
                     std::optional<TrendViews> views = std::nullopt, QStringList selection = {},
                     QWidget* parent = nullptr);

    std::function<QString(const QString& caption, const QString& suggested, const QString& filter)> chooseSaveFile;
    std::function<void(const QString& text)> message;
    std::function<void(QDialog& dialog)> modal;

    const std::vector<TrendLineNode>& Nodes() const { return nodes_; }
    // False when the window has MaxLines already or shows the node.
    bool AddNode(const TrendLineNode& node);
    void RemoveNode(int line);
    // A node deleted from the list: its line stays, named "(removed)".
    void MarkRemoved(const NodeKey& key);
    bool IsRemoved(int line) const { return removed_[size_t(line)]; }

    void SetRange(Range range);
    void SetCustomRange(const QDateTime& from, const QDateTime& to);
    Range CurrentRange() const { return range_; }
    qint64 ViewFrom() const { return viewFrom_; }
    qint64 ViewTo() const { return viewTo_; }
    void ZoomTo(qint64 from, qint64 to);
    void ZoomBack();
    bool IsLoading() const { return loading_; }

    // A line's points as the history gave them (reduced to the columns), its legend text,
    // whether it is drawn, and the value axis it is drawn against.
    const std::vector<TrendPoint>& LinePoints(int line) const { return lines_[size_t(line)].points; }
    QString LegendText(int line) const;
    bool LineVisible(int line) const;
    void SetLineVisible(int line, bool visible);
    QValueAxis* AxisOf(int line) const;
    // The value axes, left first.
    std::vector<QValueAxis*> ValueAxes() const;

    // The cursor at a moment: each line's text there ("name: value", "failed: reason",
    // "no read"); StepCursor moves it to the next or last read of any line.
    void SetCursor(qint64 time);
    std::optional<qint64> CursorTime() const { return cursor_; }
    QStringList CursorTexts() const;
    void StepCursor(bool forward);

    QChart* Chart() const { return chart_; }
    TrendChartView* View() const { return view_; }
    QString EmptyText() const;

    // Every read in view of every line as CSV, node after node; the chart as PNG.
    bool ExportCsv(const QString& path);
    bool SaveImage(const QString& path);

signals:
    void Loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct LineData {
        std::vector<TrendPoint> points;
        QStringList reasons{QString()};
        qint64 reach = 0;
        // The answer was reduced to the columns; its count of the reads in its span, the
        // run's since added.
        bool reduced = false;
        ReadCounts count;
    };
    struct ZoomStep {
        qint64 from, to;
    };

    void CreateControls();
    void RebuildLines();
    void RangeChosen();
    void FollowClock();
    void Load();
    void LinesCame(std::vector<TrendReads> lines, bool ok);
    void ReadsCommitted(qint64 batch, const QList<HistoryRead>& reads);
    void Redraw();
    void ShowCursor();
    void SaveView();
    void FillAddBox();
    int PlotColumns() const;
    void Tell(const QString& text);
    QString AskSaveFile(const QString& caption, const QString& suffix, const QString& filter);
    bool Live() const { return range_ != Range::Custom; }

    Available available;
    std::vector<TrendLineNode> nodes_;
    std::vector<bool> removed_;
    std::vector<LineData> lines_;
    QPointer<HistoryStore> store_;
    Clock now_;
    std::optional<TrendViews> views_;
    QStringList selection_;
    Range range_ = Range::LastHour;
    qint64 customFrom_ = 0, customTo_ = 0;
    qint64 from_ = 0, to_ = 0, viewFrom_ = 0, viewTo_ = 0;
    std::vector<ZoomStep> zoomStack_;
    qint64 loadedBatch_ = 0;
    int asked_ = 0;
    bool loading_ = false;
    // Reads added by the run since the last answer; past the columns, the history is asked again.
    int followed_ = 0;
    std::optional<qint64> cursor_;

    QComboBox* rangeBox_;
    QDateTimeEdit *fromEdit_, *toEdit_;
    QPushButton *showButton_, *exportButton_, *imageButton_, *addButton_, *removeButton_;
    QComboBox *addBox_, *removeBox_;
    QLabel *loadingLabel_, *cursorBox_;
    QChart* chart_;
    TrendChartView* view_;
    QDateTimeAxis* timeAxis_;
    std::vector<QValueAxis*> valueAxes_;
    // Per line: the series its legend entry and its axes belong to (drawn by the item).
    std::vector<QLineSeries*> series_;
    std::vector<int> axisOf_; // per line: the value axis; -1: scaled into the left one
    TrendLineItem* item_;
    QGraphicsLineItem* cursorLine_;
};
