#pragma once
// The alarm window's journal: the transitions of the alarms (raised, cleared,
// acknowledged, shelved, unshelved, of a value or of communication) by time, for one node
// or all, over the last hour, today, the last 7 days or a span of the operator's. The
// history is asked without waiting (HistoryStore::AskAlarms), so that a long journal
// never holds the window; a live span is asked again shortly after new transitions.
// "Export CSV…" writes the rows shown.
#include "history/HistoryRecord.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class Dialogs;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableView;
class Station;

class AlarmJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Node, Alarm, Transition, Value, Priority, User, Columns };
    AlarmJournalModel(const Station& station, QObject* parent = nullptr);

    void SetRows(std::vector<HistoryAlarm> rows);
    const std::vector<HistoryAlarm>& Rows() const { return rows_; }
    // A row's value in its node's engineering form.
    QString ValueOf(const HistoryAlarm& row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const Station& station_;
    std::vector<HistoryAlarm> rows_;
};

class AlarmJournalView : public QWidget {
    Q_OBJECT
public:
    enum class Span { LastHour, Today, Last7Days, Custom };

    AlarmJournalView(Station& station, Dialogs& dialogs, QWidget* parent = nullptr);

    // The save dialog (caption, suggested path, filter; empty when cancelled); tests
    // answer it without a modal window.
    std::function<QString(const QString& caption, const QString& suggested, const QString& filter)> chooseSaveFile;

    AlarmJournalModel* model;
    QComboBox *nodeBox, *spanBox;
    QDateTimeEdit *fromEdit, *toEdit;
    QPushButton *showButton, *exportButton;
    QTableView* table;
    QLabel* statusLabel;
    // Asks a live span again once new transitions have settled.
    QTimer reload;

    // The node shown: its section; empty for all.
    void SetNode(const QString& section);
    void SetSpan(Span span);
    void SetCustomSpan(const QDateTime& from, const QDateTime& to);
    // Asks the history for the span's rows.
    void Load();
    bool IsLoading() const { return loading_; }
    // The rows shown as CSV; false after telling why.
    bool ExportCsv(const QString& path);

signals:
    // The rows asked for have come and are shown.
    void Loaded();

private:
    void ListNodes();
    void RowsCame(std::vector<HistoryAlarm> rows, bool ok);
    void ExportClicked();
    QString AskSaveFile();

    Station& station_;
    Dialogs& dialogs_;
    // Counts the askings, so that only the answer to the last one is shown.
    int asked_ = 0;
    bool loading_ = false;
    QString section_;
};
