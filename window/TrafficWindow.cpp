/*
 * Shows line traffic in a table and turns its rows into text for the clipboard or a file. Frames
 * go from LineFrames straight into the model, and the rows the model inserts call back here, where
 * one scroll to the bottom is queued. Pause, Clear and the slave box act on the model, not on the
 * view. Copying and saving both take their text from the model's RowsText: one passes the selected
 * rows, the other all rows the model holds at that moment.
 */
#include "window/TrafficWindow.h"

#include "link/LineFrames.h"
#include "window/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// model_ is a member that also has this window as its Qt parent. Members are destroyed before the
// QWidget base deletes its children, so the model has left the child list by then and is not
// deleted twice.
TrafficWindow::TrafficWindow(LineFrames& frames, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), model_(this)
{
    setObjectName(QStringLiteral("TrafficWindow"));
    setWindowTitle(QStringLiteral("Traffic"));
    resize(900, 420);

    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setObjectName(QStringLiteral("TrafficPause"));
    pause_->setCheckable(true);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("TrafficClear"));
    auto* slaveLabel = new QLabel(QStringLiteral("Slave:"), this);
    slave_ = new QSpinBox(this);
    slave_->setObjectName(QStringLiteral("TrafficSlave"));
    slave_->setRange(-1, 255);
    // A spin box shows this text at its minimum, so -1 reads "all" only while the range starts at
    // -1.
    slave_->setSpecialValueText(QStringLiteral("all"));
    // Widening the range leaves the box at its initial 0, so -1 must be set. It is set before the
    // box is connected, so the model gets no filter call for it.
    slave_->setValue(-1);
    slaveLabel->setBuddy(slave_);
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(QStringLiteral("TrafficCopy"));
    save_ = new QPushButton(QStringLiteral("Save as text…"), this);
    save_->setObjectName(QStringLiteral("TrafficSave"));

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("TrafficView"));
    view_->setModel(&model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured as rows come.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Widths are counted in digits to follow the font: with a digit 7 pixels wide, Time gets 98
    // and Bytes 280.
    const int digit = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    view_->setColumnWidth(TrafficModel::Time, digit * 14);
    view_->setColumnWidth(TrafficModel::Direction, digit * 22);
    view_->setColumnWidth(TrafficModel::Slave, digit * 6);
    view_->setColumnWidth(TrafficModel::Function, digit * 8);
    view_->setColumnWidth(TrafficModel::Bytes, digit * 40);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_);
    buttons->addWidget(clear_);
    buttons->addSpacing(12);
    buttons->addWidget(slaveLabel);
    buttons->addWidget(slave_);
    buttons->addStretch(1);
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);

    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        // The model must leave the pause first, because FollowNewRows returns at once while it is
        // paused.
        model_.SetPaused(paused);
        if (!paused)
            FollowNewRows();
    });
    connect(clear_, &QPushButton::clicked, &model_, &TrafficModel::Clear);
    connect(slave_, &QSpinBox::valueChanged, &model_, &TrafficModel::SetSlaveFilter);
    connect(copy_, &QPushButton::clicked, this, &TrafficWindow::CopyClick);
    connect(save_, &QPushButton::clicked, this, &TrafficWindow::SaveClick);
    auto* copyKey = new QShortcut(QKeySequence::Copy, view_);
    // The shortcut fires only with the focus on the table itself, so the copy key in the slave box
    // still copies that box's text.
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &TrafficWindow::CopyClick);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &TrafficWindow::FollowNewRows);
    // The connection lives as long as this window: closed, nobody listens.
    connect(&frames, &LineFrames::FramesSeen, &model_, &TrafficModel::AddFrames);
}

void TrafficWindow::FollowNewRows()
{
    // One scroll for all rows of a turn of the event loop.
    if (model_.Paused() || followQueued_)
        return;
    followQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared even if a pause came after the queuing; left set, it would stop all later
        // scrolling.
        followQueued_ = false;
        if (!model_.Paused())
            view_->scrollToBottom();
    });
}

QString TrafficWindow::SelectedText() const
{
    QList<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no row order: rows picked as 7, 2, 3 are copied as 2, 3, 7.
    std::sort(rows.begin(), rows.end());
    return model_.RowsText(rows);
}

void TrafficWindow::CopyClick()
{
    QApplication::clipboard()->setText(SelectedText());
}

void TrafficWindow::SaveClick()
{
    OpenDialogRequest request;
    request.title = QStringLiteral("Save as text");
    request.filter = QStringLiteral("Text files|*.txt");
    request.initialDir = QDir::currentPath();
    request.defaultSuffix = QStringLiteral("txt");
    // An empty path means no file was chosen, and nothing is written.
    const QString path = dialogs_.ChooseSaveFile(request);
    if (!path.isEmpty())
        SaveText(path);
}

bool TrafficWindow::SaveText(const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    QString text = QStringLiteral("Time\tDirection\tSlave\tFunction\tBytes\tDecoding\n");
    QList<int> rows;
    for (int row = 0; row < model_.rowCount(); ++row)
        rows.push_back(row);
    text += model_.RowsText(rows);
    // The steps stop at the first failure, and errorString() then gives its cause.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        dialogs_.ShowMessage(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}
