/*
 * Empties the block list and the log in one call.
 */
#include "window/LogView.h"
#include "window/MainWindow.h"

void MainWindow::ClearViews()
{
    blockList->clear();
    log->clear();
}
