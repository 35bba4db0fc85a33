#include "upload/ServerLink.h"
#include "window/MainWindow.h"

namespace {
// Where the status line stands on the server panel and, below the run settings, on the
// run panel.
const QRect kStatusOnServerPanel(12, 92, 400, 20);
const QRect kStatusOnRunPanel(12, 107, 400, 20);
} // namespace

bool MainWindow::ServerLinkKept() const
{
    return cloudServiceBox->isChecked() && serverLink->Connected();
}

void MainWindow::ShowServerStatusIn(QGroupBox* panel)
{
    if (serverStatusLabel->parentWidget() == panel)
        return;
    serverStatusLabel->setParent(panel);
    serverStatusLabel->setGeometry(panel == serverPanel ? kStatusOnServerPanel : kStatusOnRunPanel);
    serverStatusLabel->show();
}
