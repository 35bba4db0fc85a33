/*
 * The panel passes the host and port to the station for a connection and shows how the upload link
 * fares. Status and Active come back from the upload object and set the status text and the two
 * buttons. A change of mode normally drops the link, but a kept link survives into "Local read",
 * and the status label then moves to the other panel so that it stays in sight. DisconnectServer
 * drops the link and brings the label home.
 */
#include "window/ServerPanel.h"

#include "upload/ServerUpload.h"
#include "window/Dialogs.h"
#include "window/MakeControl.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Where the status line stands on the server panel and, below the run settings, on the
// run panel.
const QRect kStatusOnServerPanel(12, 92, 400, 20);
// The last run field ends at 84 + 22 = 106 and the run panel is 129 high, so the label, from 107
// to 127, just fits.
const QRect kStatusOnRunPanel(12, 107, 400, 20);

} // namespace

// While the link is kept, keptStatusPanel is the label's Qt parent, so destroying that panel then
// would delete the label too.
ServerPanel::ServerPanel(Station& station, Dialogs& dialogs, QWidget* keptStatusPanel, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs), keptStatusPanel_(keptStatusPanel)
{
    PlacePanel(this, "serverPanel", QString(), 368, 161, 641, 128);
    cloudServiceBox = Make<QCheckBox>(this, "cloudServiceBox", 12, 12, 160, 22);
    cloudServiceBox->setText(QStringLiteral("Cloud service"));
    serverHostEdit = MakeEdit(this, "serverHostEdit", QStringLiteral("localhost"), 100, 44, 180, 22);
    serverPortEdit = MakeEdit(this, "serverPortEdit", QStringLiteral("3003"), 360, 44, 80, 22);
    serverHostLabel = MakeLabel(this, "serverHostLabel", QStringLiteral("Cloud server"), 12, 46, 86, 18,
                                serverHostEdit);
    serverPortLabel = MakeLabel(this, "serverPortLabel", QStringLiteral("Port No."), 298, 46, 60, 18, serverPortEdit);
    connectButton = MakeButton(this, "connectButton", QStringLiteral("Connect"), 460, 38, 80, 32);
    disconnectButton = MakeButton(this, "disconnectButton", QStringLiteral("Disconnect"), 550, 38, 80, 32);
    disconnectButton->setEnabled(false);
    serverStatusLabel = MakeLabel(this, "serverStatusLabel", QStringLiteral("The server is not connected"),
                                  kStatusOnServerPanel.x(), kStatusOnServerPanel.y(), kStatusOnServerPanel.width(),
                                  kStatusOnServerPanel.height());
    SetTextColor(serverStatusLabel, QColor(0x80, 0x00, 0x00));
    commandEdit = MakeEdit(this, "commandEdit", UnusedCommandText(), 100, 76, 180, 22);
    commandLabel = MakeLabel(this, "commandLabel", QStringLiteral("COMMAND"), 12, 78, 86, 18, commandEdit);
    sendButton = MakeButton(this, "sendButton", QStringLiteral("SEND"), 298, 72, 60, 28);
    for (QWidget* unused : std::initializer_list<QWidget*>{commandLabel, commandEdit, sendButton})
        unused->setVisible(false);
    setVisible(false);
    MainAction(connectButton);
    MainAction(disconnectButton);

    ServerUpload& upload = station_.Upload();
    connect(connectButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { ConnectClicked(); }); });
    connect(disconnectButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { DisconnectClicked(); }); });
    connect(cloudServiceBox, &QCheckBox::toggled, this, [this](bool on) { station_.Upload().cloudService = on; });
    connect(&upload, &ServerUpload::Status, this, [this](const QString& text) { serverStatusLabel->setText(text); });
    // One of the two buttons is enabled at a time, which matches the state set above for a link
    // that is not active.
    connect(&upload, &ServerUpload::Active, this, [this](bool active) {
        connectButton->setEnabled(!active);
        disconnectButton->setEnabled(active);
    });
    connect(&station_, &Station::ModeTaken, this,
            [this](Station::Mode mode) { dialogs_.Guard([this, mode] { ShowMode(mode); }); });
    connect(&station_, &Station::PortClosed, this, [this] {
        dialogs_.Guard([this] {
            // This also fetches the label back from the run panel, so it is hidden together with
            // this panel.
            DisconnectServer();
            setVisible(false);
        });
    });
    connect(&station_, &Station::NodesLoaded, this, [this] {
        // The loaded values replace what was typed, even when they are empty.
        serverHostEdit->setText(station_.Settings().server);
        serverPortEdit->setText(station_.Settings().serverPort);
    });
}

void ServerPanel::ConnectClicked()
{
    station_.ConnectServer(serverHostEdit->text(), serverPortEdit->text());
}

void ServerPanel::DisconnectServer()
{
    station_.Upload().Disconnect();
    ShowStatusIn(this);
}

void ServerPanel::ShowMode(Station::Mode mode)
{
    // Entering "Upload" shows the panel and still runs DisconnectServer below, so a link kept
    // during "Local read" ends there and has to be connected anew.
    setVisible(mode == Station::Mode::Upload);
    // With "Cloud service" ticked and the link up, "Local read" keeps the link, so that
    // the values it polls reach the server; every other change of mode drops it.
    if (mode == Station::Mode::LocalRead && station_.Upload().Kept())
        ShowStatusIn(keptStatusPanel_);
    else
        DisconnectServer();
}

void ServerPanel::ShowStatusIn(QWidget* panel)
{
    if (serverStatusLabel->parentWidget() == panel)
        return;
    // Changing the parent hides a widget and moves it to the new parent's corner, so the geometry
    // and the show must follow. On a hidden panel the label appears once that panel is shown.
    serverStatusLabel->setParent(panel);
    serverStatusLabel->setGeometry(panel == this ? kStatusOnServerPanel : kStatusOnRunPanel);
    serverStatusLabel->show();
}
