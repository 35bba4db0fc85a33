/*
 * Two views fill the same rectangle, and the mode the station takes decides which of them is
 * visible. Log lines flow straight from the station's log into the log view, while the lines of a
 * block read come in through ListBlockRead. A double-click sends the selected row out as
 * BlockLineChosen, so what the line means is left to the receiver.
 */
#include "window/OutputPanel.h"

#include "window/Dialogs.h"
#include "window/LogView.h"
#include "window/MakeControl.h"

#include <QListWidget>

OutputPanel::OutputPanel(Station& station, Dialogs& dialogs, QWidget* parent) : QGroupBox(parent), dialogs_(dialogs)
{
    PlacePanel(this, "outputPanel", QString(), 368, 296, 641, 374);
    log = Make<LogView>(this, "log", 8, 8, 625, 361);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont logFont(QStringLiteral("Arial"));
    logFont.setPixelSize(12);
    log->setFont(logFont);
    blockList = Make<QListWidget>(this, "blockList", 8, 8, 625, 361);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(14);
    blockList->setFont(listFont);
    blockList->setUniformItemSizes(true);
    blockList->raise();

    connect(blockList, &QListWidget::itemDoubleClicked, this,
            [this] { dialogs_.Guard([this] { BlockListDoubleClicked(); }); });
    connect(&station, &Station::ModeTaken, this,
            [this](Station::Mode mode) { dialogs_.Guard([this, mode] { ShowMode(mode); }); });
    connect(&station, &Station::DailyClear, this, [this] { dialogs_.Guard([this] { ClearViews(); }); });
    // The callback reaches the log view through the captured panel, so it must not be called once
    // the panel is destroyed.
    station.Log().AddView([this](const QString& text, const QColor& colour) { log->AddLine(text, colour); });
}

void OutputPanel::ListBlockRead(const QStringList& lines)
{
    blockList->clear();
    // Each line is selected as it is added, so that the newest line is the selected one.
    for (const QString& line : lines) {
        blockList->addItem(line);
        // The new item is the last one, so with three items its row is 3 - 1 = 2.
        blockList->setCurrentRow(blockList->count() - 1);
    }
}

void OutputPanel::BlockListDoubleClicked()
{
    const QList<QListWidgetItem*> selected = blockList->selectedItems();
    // Rows count from 0, which leaves -1 free to say that nothing is selected.
    emit BlockLineChosen(selected.isEmpty() ? -1 : blockList->row(selected.constFirst()));
}

void OutputPanel::ShowMode(Station::Mode mode)
{
    blockList->setVisible(mode == Station::Mode::UserRead);
    log->setVisible(mode != Station::Mode::UserRead);
}

void OutputPanel::ClearViews()
{
    blockList->clear();
    log->clear();
}
