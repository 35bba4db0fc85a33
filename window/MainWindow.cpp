#include "window/MainWindow.h"

#include "history/HistoryStore.h"
#include "link/LineThread.h"
#include "link/SerialReceiver.h"
#include "polling/Readings.h"
#include "polling/RunTimer.h"
#include "publish/MqttPublisher.h"
#include "window/LogView.h"
#include "window/MakeControl.h"
#include "window/ManualPanel.h"
#include "window/ModePanel.h"
#include "window/NodeEditorPanel.h"
#include "window/NodeListBox.h"
#include "window/OutputPanel.h"
#include "window/PortPanel.h"
#include "window/RunPanel.h"
#include "window/ServerPanel.h"
#include "window/StationWindows.h"

#include <QApplication>
#include <QKeyEvent>

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    // The station reads the clock through the window's seams, and tells through its boxes.
    station.clock.date = [this] { return dialogs.seams.date ? dialogs.seams.date() : QDate::currentDate(); };
    station.clock.time = [this] { return dialogs.seams.time ? dialogs.seams.time() : QTime::currentTime(); };
    station.tell = [this](const QString& text) { dialogs.ShowMessage(text); };
    CreateControls();
    ConnectHandlers();
    WindowCreated();
}

// The station goes before the controls: its line's job in flight ends and the line is
// closed and released while every view it tells still stands.
MainWindow::~MainWindow() = default;

void MainWindow::CreateControls()
{
    setFixedSize(1018, 672);
    // A single border that does not size: no maximise button either.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xE3, 0xE3, 0xE3));
    setPalette(background);
    setAutoFillBackground(true);

    // Command List: the node list and its buttons.
    nodeListPanel = MakeBox(this, "nodeListPanel", QStringLiteral("Command List"), 8, 8, 353, 193);
    nodeList = Make<NodeListBox>(nodeListPanel, "nodeList", 8, 18, 250, 166);
    selectFileButton = MakeButton(nodeListPanel, "selectFileButton", QStringLiteral("Select file"), 266, 20, 79, 30);
    addButton = MakeButton(nodeListPanel, "addButton", QStringLiteral("Add"), 266, 60, 79, 30);
    updateButton = MakeButton(nodeListPanel, "updateButton", QStringLiteral("Updata"), 266, 100, 79, 30);
    deleteButton = MakeButton(nodeListPanel, "deleteButton", QStringLiteral("Delete"), 266, 140, 79, 30);
    updateButton->setEnabled(false);
    deleteButton->setEnabled(false);

    // Node editor.
    nodeEditor = new NodeEditorPanel(
        station, dialogs, [this] { return SelectedNode; }, this);
    versionLabel = MakeLabel(this, "versionLabel", QStringLiteral("Version:V3.02"), 7, 649, 150, 18);

    // Serial Port Setting.
    portPanel = new PortPanel(station, dialogs, this);

    // The three modes.
    modePanel = new ModePanel(
        station, dialogs, [this] { return portPanel->ShownLineSettings(); }, this);

    // Run settings.
    runPanel = new RunPanel(station, dialogs, this);

    // User-defined read.
    manualPanel = new ManualPanel(station, dialogs, this);

    // Server link.
    serverPanel = new ServerPanel(station, dialogs, runPanel, this);

    // Output area: the event log and, in front of it, the block-read list.
    outputPanel = new OutputPanel(station, dialogs, this);

    // Components without a window.
    auto makeTimer = [this](const char* name, int interval) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(interval);
        return timer;
    };
    // The run's timers, the daily clear and the receiver are the station's.
    runTick = &station.Run().Tick();
    nodePause = &station.Run().NodePause();
    batchPause = &station.Run().BatchPause();
    runTime = &station.Run().RunTime();
    dailyClear = &station.DailyClearTimer();
    receiver = &station.Receiver();
}

void MainWindow::ConnectHandlers()
{
    Bind(selectFileButton, &QPushButton::clicked, &MainWindow::SelectFileClicked);
    connect(addButton, &QPushButton::clicked, this, [this] { dialogs.Guard([this] { nodeEditor->AddClicked(); }); });
    connect(nodeEditor, &NodeEditorPanel::AddStarted, this, [this] { SelectedNode = 0; });
    connect(nodeEditor, &NodeEditorPanel::Modified, this, [this](quint16 node) {
        // The reload left the list without a current item. Setting it does not raise the
        // list click, which would clear the pending flags and reshow the node read-only.
        if (node >= 1 && node <= nodeList->count())
            nodeList->setCurrentRow(node - 1);
    });
    Bind(updateButton, &QPushButton::clicked, &MainWindow::UpdateClicked);
    Bind(deleteButton, &QPushButton::clicked, &MainWindow::DeleteClicked);
    Bind(nodeList, &NodeListBox::Click, &MainWindow::NodeListClicked);
    Bind(nodeList, &NodeListBox::ClickCheck, &MainWindow::NodeListCheckClicked);
    // A press of the port's button enables the run's and the manual access's buttons
    // before the line is opened, whether it opens or not.
    connect(portPanel, &PortPanel::OpenPressed, runPanel, &RunPanel::PortPressed);
    connect(portPanel, &PortPanel::OpenPressed, manualPanel, &ManualPanel::PortPressed);
    // A block read is listed in the output area; a listed line opens the write dialog.
    connect(manualPanel, &ManualPanel::Listed, outputPanel, &OutputPanel::ListBlockRead);
    connect(outputPanel, &OutputPanel::BlockLineChosen, manualPanel, &ManualPanel::OpenWriteFor);
    // What the station does, shown as it happens: after an operator's step, an
    // unattended start or a run's end alike.
    Bind(&station, &Station::NodesLoaded, &MainWindow::ShowLoadedConfig);
    connect(&station, &Station::BusyChanged, this, [this](bool busy) {
        if (busy)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    });
    station.placementConsumer = [this](const NodeOutcome& outcome) { PlaceWindow(outcome); };

    ConnectHistoryHandlers();
    ConnectStatisticsHandlers();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        dialogs.Guard([this] { WindowShown(); });
    }
}
