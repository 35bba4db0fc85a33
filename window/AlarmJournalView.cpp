/*
 * Shows recorded alarm transitions in a table, limited by a time span and a node, and writes the
 * rows shown as CSV. Load turns the span into a millisecond range and asks the history store; the
 * answer goes to RowsCame, which drops the rows of other nodes and gives the rest to the model.
 * The span is thus part of the question, while the node is applied to the answer. The counter
 * asked_ ties an answer to its question, so a late one cannot replace a newer one.
 */
#include "window/AlarmJournalView.h"

#include "alarms/AlarmList.h"
#include "history/AlarmCsv.h"
#include "history/HistoryStore.h"
#include "station/Station.h"
#include "window/Dialogs.h"
#include "window/StationWindows.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

// --- The rows ---

AlarmJournalModel::AlarmJournalModel(const Station& station, QObject* parent)
    : QAbstractTableModel(parent), station_(station)
{
}

// The change has to lie between the two reset calls: attached views drop their indexes and
// selection there and read the new row count afterwards.
void AlarmJournalModel::SetRows(std::vector<HistoryAlarm> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString AlarmJournalModel::ValueOf(const HistoryAlarm& row) const
{
    if (!row.value)
        return QString();
    // The position in Sections() is the node's number, counted from 1. An unknown section gives
    // -1, so node < 1 catches it together with position 0. The name must match too: if the section
    // now belongs to a node of another name, that node's form would misstate the old value. A
    // renamed node therefore also gets the plain number, with up to 12 significant digits.
    const int node = int(station_.Sections().indexOf(row.section));
    // A node deleted since keeps its value as it was recorded.
    if (node < 1 || node > station_.NodeCount() || station_.Nodes()[size_t(node)].node_name != row.name)
        return QString::number(*row.value, 'g', 12);
    return ValueText(station_.Nodes()[size_t(node)], row.value);
}

int AlarmJournalModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int AlarmJournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

// Screen readers get the same text as the screen; the other roles get an empty variant, which
// leaves the view its defaults.
QVariant AlarmJournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())
        || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const HistoryAlarm& row = rows_[size_t(index.row())];
    switch (index.column()) {
    case Time: return MomentText(row.time);
    case Node: return row.name;
    case Alarm: return row.communication ? QStringLiteral("communication") : QStringLiteral("value");
    case Transition: return row.transition;
    case Value: return ValueOf(row);
    case Priority: return row.priority;
    case User: return row.user;
    default: return {};
    }
}

QVariant AlarmJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order must follow enum Column, because the section number indexes this array directly.
    static const char* const names[Columns] = {"Time", "Node", "Alarm", "Transition", "Value", "Priority", "User"};
    return section >= 0 && section < Columns ? QString::fromLatin1(names[section]) : QVariant();
}

// --- The view ---

AlarmJournalView::AlarmJournalView(Station& station, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), station_(station), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("alarmJournalView"));
    model = new AlarmJournalModel(station_, this);
    nodeBox = new QComboBox(this);
    nodeBox->setObjectName(QStringLiteral("journalNodeBox"));
    spanBox = new QComboBox(this);
    spanBox->setObjectName(QStringLiteral("journalSpanBox"));
    // The order must follow enum Span, because the index is cast to Span and back: "Today" is item
    // 1 and Span::Today is 1.
    spanBox->addItems({QStringLiteral("Last hour"), QStringLiteral("Today"), QStringLiteral("Last 7 days"),
                       QStringLiteral("Custom")});
    const QDateTime now = station_.clock.Now();
    fromEdit = new QDateTimeEdit(now.addSecs(-3600), this);
    fromEdit->setObjectName(QStringLiteral("journalFromEdit"));
    toEdit = new QDateTimeEdit(now, this);
    toEdit->setObjectName(QStringLiteral("journalToEdit"));
    for (QDateTimeEdit* edit : {fromEdit, toEdit}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    showButton = new QPushButton(QStringLiteral("S&how"), this);
    showButton->setObjectName(QStringLiteral("journalShowButton"));
    exportButton = new QPushButton(QStringLiteral("&Export CSV…"), this);
    exportButton->setObjectName(QStringLiteral("journalExportButton"));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("journalStatusLabel"));
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("journalTable"));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAccessibleName(QStringLiteral("Alarm journal"));

    auto* top = new QHBoxLayout;
    // The buddy makes the caption's mnemonic work: Alt+N on "&Node:" moves the focus to nodeBox.
    auto label = [this, top](const QString& text, QWidget* field) {
        auto* caption = new QLabel(text, this);
        caption->setBuddy(field);
        top->addWidget(caption);
        top->addWidget(field);
    };
    label(QStringLiteral("&Node:"), nodeBox);
    label(QStringLiteral("S&pan:"), spanBox);
    label(QStringLiteral("&From:"), fromEdit);
    label(QStringLiteral("&To:"), toEdit);
    top->addWidget(showButton);
    top->addWidget(exportButton);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table);
    layout->addWidget(statusLabel);

    reload.setObjectName(QStringLiteral("journalReload"));
    // The first transition starts the timer and later ones do not restart it while it runs.
    // Transitions at 0, 100 and 400 ms lead to one question at 500 ms, and a steady stream cannot
    // put it off for ever.
    reload.setSingleShot(true);
    reload.setInterval(500);
    connect(&reload, &QTimer::timeout, this, [this] { dialogs_.Guard([this] { Load(); }); });
    connect(showButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { Load(); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { ExportClicked(); }); });
    // The signal activated comes only from the operator's choice, not from setCurrentIndex, so
    // SetSpan and SetNode can set their boxes without being called again.
    connect(spanBox, &QComboBox::activated, this, [this](int span) {
        dialogs_.Guard([this, span] { SetSpan(Span(span)); });
    });
    connect(nodeBox, &QComboBox::activated, this,
            [this](int item) { dialogs_.Guard([this, item] { SetNode(nodeBox->itemData(item).toString()); }); });
    // New transitions: a live span is asked again once they settle, not at each one.
    connect(&station_, &Station::AlarmTransitions, this, [this] {
        // A custom span has a fixed end and is left as asked. A hidden journal is skipped as well;
        // the alarm window asks again when its tab is chosen.
        if (spanBox->currentIndex() != int(Span::Custom) && isVisible() && !reload.isActive())
            reload.start();
    });
    connect(&station_, &Station::NodesLoaded, this, &AlarmJournalView::ListNodes);
    ListNodes();
}

// Refills the box after the nodes were loaded and keeps the choice by section, since a node's
// position may have changed. If the section is gone, the choice falls back to "All nodes" and
// section_ follows it.
void AlarmJournalView::ListNodes()
{
    nodeBox->clear();
    nodeBox->addItem(QStringLiteral("All nodes"), QString());
    for (int node = 1; node <= station_.NodeCount(); ++node)
        nodeBox->addItem(station_.Nodes()[size_t(node)].node_name, station_.Sections()[node]);
    const int kept = nodeBox->findData(section_);
    nodeBox->setCurrentIndex(kept >= 0 ? kept : 0);
    section_ = nodeBox->currentData().toString();
}

void AlarmJournalView::SetNode(const QString& section)
{
    const int item = nodeBox->findData(section);
    nodeBox->setCurrentIndex(item >= 0 ? item : 0);
    // Read back from the box, so that the filter agrees with the item shown even when the section
    // was unknown.
    section_ = nodeBox->currentData().toString();
    Load();
}

// Custom only unlocks the two fields; the question waits for the Show button, so that both ends
// can be edited first.
void AlarmJournalView::SetSpan(Span span)
{
    spanBox->setCurrentIndex(int(span));
    fromEdit->setEnabled(span == Span::Custom);
    toEdit->setEnabled(span == Span::Custom);
    if (span != Span::Custom)
        Load();
}

void AlarmJournalView::SetCustomSpan(const QDateTime& from, const QDateTime& to)
{
    spanBox->setCurrentIndex(int(Span::Custom));
    fromEdit->setEnabled(true);
    toEdit->setEnabled(true);
    fromEdit->setDateTime(from);
    toEdit->setDateTime(to);
    Load();
}

void AlarmJournalView::Load()
{
    const QDateTime now = station_.clock.Now();
    // The live spans leave the end open and move only the start. At 14:30 the last hour starts at
    // 13:30, today at 00:00, and the last 7 days at 14:30 seven days earlier.
    qint64 from = 0, to = std::numeric_limits<qint64>::max();
    switch (Span(spanBox->currentIndex())) {
    case Span::LastHour: from = now.addSecs(-3600).toMSecsSinceEpoch(); break;
    case Span::Today: from = QDateTime(now.date(), QTime(0, 0)).toMSecsSinceEpoch(); break;
    case Span::Last7Days: from = now.addDays(-7).toMSecsSinceEpoch(); break;
    case Span::Custom:
        from = fromEdit->dateTime().toMSecsSinceEpoch();
        to = toEdit->dateTime().toMSecsSinceEpoch();
        break;
    }
    HistoryStore& store = station_.History();
    // Loaded is emitted on this path too, so whoever waits for it is also told when there is
    // nothing to ask.
    if (!store.IsOpen()) {
        model->SetRows({});
        statusLabel->setText(QStringLiteral("History unavailable: ") + store.Error());
        emit Loaded();
        return;
    }
    // What the station recorded until now is in the answer.
    station_.CommitHistory();
    loading_ = true;
    statusLabel->setText(QStringLiteral("Loading…"));
    // The callback keeps its own copy of the number. If question 2 is asked while 1 is still
    // running, the answer to 1 finds asked_ at 2 and is dropped, and IsLoading stays true until
    // the answer to 2 arrives.
    const int asking = ++asked_;
    store.AskAlarms(from, to, this, [this, asking](std::vector<HistoryAlarm> rows, bool ok) {
        if (asking != asked_)
            return;
        RowsCame(std::move(rows), ok);
    });
}

void AlarmJournalView::RowsCame(std::vector<HistoryAlarm> rows, bool ok)
{
    loading_ = false;
    if (!section_.isEmpty())
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [this](const HistoryAlarm& row) { return row.section != section_; }),
                   rows.end());
    // Counted before the move, after which the size of rows can no longer be relied on.
    const size_t count = rows.size();
    model->SetRows(std::move(rows));
    statusLabel->setText(ok ? QStringLiteral("%1 transitions").arg(count)
                            : QStringLiteral("History unavailable: ") + station_.History().Error());
    if (count > 0)
        table->scrollToBottom();
    // Emitted last, so that a listener finds the rows and the status text already in place.
    emit Loaded();
}

QString AlarmJournalView::AskSaveFile()
{
    const QString caption = QStringLiteral("Export CSV");
    const QString filter = QStringLiteral("CSV files (*.csv)");
    const QString suggested = QDir::current().filePath(QStringLiteral("alarm-journal.csv"));
    // The hook stands in for the whole dialog, so its path is used as given, without the default
    // suffix set below.
    if (chooseSaveFile)
        return chooseSaveFile(caption, suggested, filter);
    QFileDialog dialog(this, caption, suggested, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    RunModal(dialog, dialogs_.seams.modal);
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void AlarmJournalView::ExportClicked()
{
    const QString path = AskSaveFile();
    if (!path.isEmpty())
        ExportCsv(path);
}

// Takes rows and value texts from the model, so the file holds what the table shows, node filter
// included. The result of Finish decides success: until it returns true, the export does not count
// as written.
bool AlarmJournalView::ExportCsv(const QString& path)
{
    CsvWriter writer;
    if (!writer.Open(path, AlarmCsvHeader())) {
        dialogs_.ShowMessage(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
        return false;
    }
    for (const HistoryAlarm& row : model->Rows())
        writer.Add(CsvRecord(row, model->ValueOf(row)));
    if (!writer.Finish()) {
        dialogs_.ShowMessage(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
        return false;
    }
    return true;
}
