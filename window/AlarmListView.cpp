/*
 * Lays out the alarm table with its buttons and turns the operator's steps into calls on the
 * station. The steps do not edit the table: the station's AlarmTransitions signal makes the model
 * update its rows, after which the buttons are set again. Rows may therefore change in the middle
 * of a step, so the handlers work on copied row keys instead of row numbers. Acknowledging and
 * unshelving also look up an alarm's present state just before acting on it.
 */
#include "window/AlarmListView.h"

#include "station/Station.h"
#include "window/Dialogs.h"
#include "window/StationWindows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

AlarmListView::AlarmListView(Station& station, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), station_(station), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("alarmListView"));
    model = new AlarmTableModel(station_, this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("alarmTable"));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAccessibleName(QStringLiteral("Alarms"));
    // Columns as wide as what they hold when rows come, not at every change of a value:
    // a state or a time cut short is no use, and sizing 400 rows at each read would cost.
    connect(model, &QAbstractItemModel::rowsInserted, table, &QTableView::resizeColumnsToContents);
    connect(model, &QAbstractItemModel::modelReset, table, &QTableView::resizeColumnsToContents);

    acknowledgeButton = new QPushButton(QStringLiteral("&Acknowledge"), this);
    acknowledgeButton->setObjectName(QStringLiteral("acknowledgeButton"));
    acknowledgeAllButton = new QPushButton(QStringLiteral("Acknowledge a&ll"), this);
    acknowledgeAllButton->setObjectName(QStringLiteral("acknowledgeAllButton"));
    shelveButton = new QPushButton(QStringLiteral("&Shelve…"), this);
    shelveButton->setObjectName(QStringLiteral("shelveButton"));
    unshelveButton = new QPushButton(QStringLiteral("&Unshelve"), this);
    unshelveButton->setObjectName(QStringLiteral("unshelveButton"));
    shelveMenu = new QMenu(this);
    shelveMenu->setObjectName(QStringLiteral("shelveMenu"));
    const std::pair<QString, ShelfChoice> shelves[] = {{QStringLiteral("&15 min"), ShelfChoice::Minutes15},
                                                       {QStringLiteral("1 &h"), ShelfChoice::Hour1},
                                                       {QStringLiteral("&8 h"), ShelfChoice::Hours8},
                                                       {QStringLiteral("Until &a time…"), ShelfChoice::UntilTime}};
    // Each action keeps its own copy of the choice, since the loop's variables are gone by the
    // time it is triggered.
    for (const auto& [text, choice] : shelves) {
        QAction* action = shelveMenu->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, choice] { dialogs_.Guard([this, choice] { ShelveSelected(choice); }); });
    }
    // With a menu set, a press on the button opens the menu. The steps hang on the menu's actions,
    // which is why the button is not bound to a handler below.
    shelveButton->setMenu(shelveMenu);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {acknowledgeButton, acknowledgeAllButton, shelveButton, unshelveButton})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);

    auto bind = [this](QPushButton* button, void (AlarmListView::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { dialogs_.Guard([this, handler] { (this->*handler)(); }); });
    };
    bind(acknowledgeButton, &AlarmListView::AcknowledgeSelected);
    bind(acknowledgeAllButton, &AlarmListView::AcknowledgeAll);
    bind(unshelveButton, &AlarmListView::UnshelveSelected);
    // The selection model exists only once the table has its model, so this must come after
    // setModel.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AlarmListView::UpdateButtons);
    // A model reset clears the selection without selectionChanged, so the reset has to update the
    // buttons itself. Inserted and removed rows matter for "Acknowledge all", which depends on the
    // row count.
    connect(model, &QAbstractItemModel::modelReset, this, &AlarmListView::UpdateButtons);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &AlarmListView::UpdateButtons);
    connect(model, &QAbstractItemModel::rowsInserted, this, &AlarmListView::UpdateButtons);

    connect(&station_, &Station::AlarmTransitions, model,
            [this](const QString& section, bool communication, const std::vector<AlarmTransition>&) {
                // The model goes first, because UpdateButtons reads the row count this change may
                // alter.
                model->Changed(section, communication);
                UpdateButtons();
            });
    connect(&station_, &Station::NodesLoaded, model, &AlarmTableModel::Rebuild);
    connect(&station_.NodeReadings(), &Readings::NodeRead, model,
            [this](const NodeOutcome& outcome) { model->ValueRead(outcome.section); });
    UpdateButtons();
}

// Turns the selected rows into keys of section and alarm kind, which still name the same alarm
// after rows have moved or gone.
std::vector<AlarmRowKey> AlarmListView::Selected() const
{
    std::vector<AlarmRowKey> keys;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        keys.push_back(model->Key(index.row()));
    return keys;
}

// The three selection buttons follow the selection alone, not the alarms' states. A row that is
// already acknowledged still enables Acknowledge; the handler then passes over it.
void AlarmListView::UpdateButtons()
{
    const bool any = table->selectionModel()->hasSelection();
    acknowledgeButton->setEnabled(any);
    shelveButton->setEnabled(any);
    unshelveButton->setEnabled(any);
    acknowledgeAllButton->setEnabled(model->rowCount() > 0);
}

void AlarmListView::AcknowledgeSelected()
{
    // The keys first: each acknowledgement may take its row away.
    for (const AlarmRowKey& key : Selected()) {
        // Looked up anew for each key, as the step before may have changed the alarms. A node has
        // a value alarm and a communication alarm with separate states, and the key says which one
        // is meant.
        const Station::NodeAlarms* alarms = station_.Alarms(key.section);
        if (alarms && (key.communication ? alarms->communication : alarms->value).unacknowledged)
            station_.AcknowledgeAlarm(key.section, key.communication, Station::UserName());
    }
}

// All keys are collected before the first acknowledgement. Walking the live table could miss rows:
// if A of A, B, C goes away, B moves to row 0 and row 1 is already C.
void AlarmListView::AcknowledgeAll()
{
    std::vector<AlarmRowKey> keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys.push_back(model->Key(row));
    for (const AlarmRowKey& key : keys) {
        const Station::NodeAlarms* alarms = station_.Alarms(key.section);
        if (alarms && (key.communication ? alarms->communication : alarms->value).unacknowledged)
            station_.AcknowledgeAlarm(key.section, key.communication, Station::UserName());
    }
}

std::optional<QTime> AlarmListView::AskShelfEnd()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("shelfEndDialog"));
    dialog.setWindowTitle(QStringLiteral("Shelve until"));
    // Proposes one hour from now. QTime wraps at midnight, so at 23:30 the field starts at 00:30;
    // the date is left to ShelfEnd.
    auto* edit = new QTimeEdit(station_.clock.Now().time().addSecs(3600), &dialog);
    edit->setObjectName(QStringLiteral("shelfEndEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("&Time of day:"), edit);
    layout->addRow(box);
    RunModal(dialog, dialogs_.seams.modal);
    // An empty optional means cancelled, which keeps it apart from midnight, a valid answer.
    if (dialog.result() != QDialog::Accepted)
        return std::nullopt;
    return edit->time();
}

void AlarmListView::ShelveSelected(ShelfChoice choice)
{
    // Taken before the dialog opens, so the step applies to the rows chosen then, even if
    // transitions change the table meanwhile. With nothing selected, no time is asked.
    const std::vector<AlarmRowKey> keys = Selected();
    if (keys.empty())
        return;
    // Stays an invalid time for the fixed lengths; it is filled only for UntilTime.
    QTime until;
    if (choice == ShelfChoice::UntilTime) {
        const std::optional<QTime> asked = AskShelfEnd();
        if (!asked)
            return;
        until = *asked;
    }
    // The clock is read after the dialog has closed, and the one end is shared by all the keys, so
    // alarms shelved together get the same end. Alarms already shelved are sent too.
    const QDateTime end = ShelfEnd(choice, station_.clock.Now(), until);
    for (const AlarmRowKey& key : keys)
        station_.ShelveAlarm(key.section, key.communication, end, Station::UserName());
}

void AlarmListView::UnshelveSelected()
{
    // The selection may mix shelved and unshelved alarms; only those shelved at this moment are
    // passed on.
    for (const AlarmRowKey& key : Selected()) {
        const Station::NodeAlarms* alarms = station_.Alarms(key.section);
        if (alarms && (key.communication ? alarms->communication : alarms->value).shelved)
            station_.UnshelveAlarm(key.section, key.communication);
    }
}
