#pragma once
// The trend windows' saved views: for each selection of nodes a trend was opened for,
// the nodes it showed last and its span. One file per working folder beside the history
// (history/trend-views.ini), not the station's config.ini, which stays as the operator
// wrote it.
#include <QString>
#include <QStringList>
#include <optional>

struct TrendView {
    QStringList nodes; // the shown nodes' sections, in the legend's order
    int range = 0;     // the range box's choice (TrendWindow::Range)
    qint64 from = 0, to = 0; // a custom span, ms since the epoch
    friend bool operator==(const TrendView&, const TrendView&) = default;
};

class TrendViews {
public:
    // The file beside the history of `workingFolder`.
    static QString PathIn(const QString& workingFolder);
    explicit TrendViews(QString path) : path_(std::move(path)) {}

    // The view last saved for the selection of these sections (in any order).
    std::optional<TrendView> Find(const QStringList& selection) const;
    // Keeps the view for the selection; false, with Error(), when the file cannot be written.
    bool Save(const QStringList& selection, const TrendView& view);
    QString Error() const { return error_; }

private:
    QString path_;
    QString error_;
};
