#include "upload/ServerLink.h"
#include "window/MainWindow.h"

namespace {
// Where the status line stands on the server panel and, below the run settings, on the
// run panel.
const QRect kStatusOnServerPanel(12, 92, 400, 20);
const QRect kStatusOnRunPanel(12, 107, 400, 20);
} // namespace

bool TForm1::ServerLinkKept() const
{
    return CheckBox1->isChecked() && TcpClient1->Connected();
}

void TForm1::ShowServerStatusIn(QGroupBox* panel)
{
    if (label27->parentWidget() == panel)
        return;
    label27->setParent(panel);
    label27->setGeometry(panel == GroupBox9 ? kStatusOnServerPanel : kStatusOnRunPanel);
    label27->show();
}
