// The server panel: "Cloud service", "Connect" and "Disconnect", and the status line,
// which stands on the run panel while "Local read" keeps the link. The station's upload
// does the work; the panel shows what it says.
#include "upload/ServerLink.h"
#include "upload/ServerUpload.h"
#include "window/MainWindow.h"

namespace {

// Where the status line stands on the server panel and, below the run settings, on the
// run panel.
const QRect kStatusOnServerPanel(12, 92, 400, 20);
const QRect kStatusOnRunPanel(12, 107, 400, 20);

} // namespace

void MainWindow::SetUpServerUpload()
{
    ServerUpload& upload = station.Upload();
    serverLink = &upload.Link();
    serverWatchdog = &upload.Watchdog();
    ConnectPause = &upload.ConnectPause();
    ReceivePause = &upload.ReceivePause();
    Bind(connectButton, &QPushButton::clicked, &MainWindow::ConnectClicked);
    Bind(disconnectButton, &QPushButton::clicked, &MainWindow::DisconnectClicked);
    connect(cloudServiceBox, &QCheckBox::toggled, this, [this](bool on) { station.Upload().cloudService = on; });
    connect(&upload, &ServerUpload::Status, this, [this](const QString& text) { serverStatusLabel->setText(text); });
    connect(&upload, &ServerUpload::Active, this, [this](bool active) {
        connectButton->setEnabled(!active);
        disconnectButton->setEnabled(active);
    });
}

void MainWindow::ConnectClicked()
{
    station.ConnectServer(serverHostEdit->text(), serverPortEdit->text());
}

void MainWindow::DisconnectServer()
{
    station.Upload().Disconnect();
    ShowServerStatusIn(serverPanel);
}

void MainWindow::DisconnectClicked()
{
    DisconnectServer();
}

bool MainWindow::ServerLinkKept() const
{
    return station.Upload().Kept();
}

void MainWindow::ShowServerStatusIn(QGroupBox* panel)
{
    if (serverStatusLabel->parentWidget() == panel)
        return;
    serverStatusLabel->setParent(panel);
    serverStatusLabel->setGeometry(panel == serverPanel ? kStatusOnServerPanel : kStatusOnRunPanel);
    serverStatusLabel->show();
}
