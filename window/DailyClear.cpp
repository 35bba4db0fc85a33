#include "window/LogView.h"
#include "window/MainWindow.h"

void MainWindow::DailyClearTick()
{
    blockList->clear();
    log->clear();
    HistoryDailyClear();
}
