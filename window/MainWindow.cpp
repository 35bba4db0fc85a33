#include "window/MainWindow.h"

#include "polling/Readings.h"

#include <QDir>
#include <QWindow>

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    // The station reads the clock through the window's seams, and tells through its boxes.
    station.clock.date = [this] { return dialogs.seams.date ? dialogs.seams.date() : QDate::currentDate(); };
    station.clock.time = [this] { return dialogs.seams.time ? dialogs.seams.time() : QTime::currentTime(); };
    station.tell = [this](const QString& text) { dialogs.ShowMessage(text); };
    CreatePanels();
    ConnectPanels();
}

// The station goes before the panels: its line's job in flight ends and the line is
// closed and released while every view it tells still stands.
MainWindow::~MainWindow() = default;

void MainWindow::CreatePanels()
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

    // Each panel places itself; the order of creation is the tab chain's.
    nodeListPanel = new NodeListPanel(station, dialogs, this);
    nodeEditor = new NodeEditorPanel(
        station, dialogs, [this] { return nodeListPanel->SelectedNode; }, this);
    versionLabel = MakeLabel(this, "versionLabel", QStringLiteral("Version:V3.02"), 7, 649, 150, 18);
    portPanel = new PortPanel(station, dialogs, this);
    modePanel = new ModePanel(
        station, dialogs, [this] { return portPanel->ShownLineSettings(); }, this);
    runPanel = new RunPanel(station, dialogs, this);
    manualPanel = new ManualPanel(station, dialogs, this);
    serverPanel = new ServerPanel(station, dialogs, runPanel, this);
    outputPanel = new OutputPanel(station, dialogs, this);
    alarmPanel = new AlarmPanel(station, dialogs, this);
}

void MainWindow::ConnectPanels()
{
    // A slot of one panel run for another's signal, under the top-level error handler.
    auto guarded = [this](auto slot) {
        return [this, slot](auto... arguments) { dialogs.Guard([&] { slot(arguments...); }); };
    };
    // The list selects, the editor shows and changes; the editor's "Add" and saved change
    // come back to the list's selection.
    NodeListPanel* list = nodeListPanel;
    NodeEditorPanel* editor = nodeEditor;
    connect(list, &NodeListPanel::NodeSelected, editor, guarded([editor](quint16 n) { editor->ShowSelected(n); }));
    connect(list, &NodeListPanel::PendingDropped, editor, guarded([editor] { editor->DropPending(); }));
    connect(list, &NodeListPanel::FileLoaded, editor, guarded([editor] { editor->ShowBlank(); }));
    connect(list, &NodeListPanel::ModifyRequested, editor, guarded([editor](quint16 n) { editor->Modify(n); }));
    connect(list, &NodeListPanel::AddRequested, editor, guarded([editor] { editor->AddClicked(); }));
    connect(editor, &NodeEditorPanel::AddStarted, list, &NodeListPanel::ForgetSelection);
    connect(editor, &NodeEditorPanel::Modified, list, &NodeListPanel::ShowCurrent);
    // The editor's decode preview shows the registers a node's last good read gave.
    connect(&station.NodeReadings(), &Readings::NodeRead, editor, [editor](const NodeOutcome& outcome) {
        if (!outcome.reading.registers.empty())
            editor->ShowLastRegisters(outcome.section, outcome.reading.registers);
    });
    // A press of the port's button enables the run's and the manual access's buttons
    // before the line is opened, whether it opens or not.
    connect(portPanel, &PortPanel::OpenPressed, runPanel, &RunPanel::PortPressed);
    connect(portPanel, &PortPanel::OpenPressed, manualPanel, &ManualPanel::PortPressed);
    // A block read is listed in the output area; a listed line opens the write dialog.
    connect(manualPanel, &ManualPanel::Listed, outputPanel, &OutputPanel::ListBlockRead);
    connect(outputPanel, &OutputPanel::BlockLineChosen, manualPanel,
            guarded([this](int row) { manualPanel->OpenWriteFor(row); }));
    // The list's menu opens the alarm window.
    connect(list->nodeListMenu, &NodeListMenu::AlarmsRequested, alarmPanel,
            guarded([this] { alarmPanel->OpenList(); }));

    // The window's own: its caption, the busy cursor, its placement on alarms.
    connect(&station, &Station::NodesLoaded, this, [this] { setWindowTitle(station.Settings().caption); });
    connect(&station, &Station::BusyChanged, this, [this](bool busy) {
        if (busy)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    });
    station.placementConsumer = [this](const NodeOutcome& outcome) { PlaceWindow(outcome); };
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        dialogs.Guard([this] { WindowShown(); });
    }
}

void MainWindow::WindowShown()
{
    portPanel->ListSerialPorts();
    station.Start(QDir::toNativeSeparators(QDir::currentPath()));
    nodeEditor->ShowNode(0, false);
    nodeEditor->UpdateAlarmControls();
    runPanel->ShowRunKeys();
    // autostart=1: the run starts as if the operator had started it; the panels show it
    // as the station signals each step.
    station.AutoStart();
}

void MainWindow::PlaceWindow(const NodeOutcome& outcome)
{
    // A failed read leaves the window where it is.
    if (!outcome.reading.readFailed)
        SetTopmost(outcome.reading.verdict == NodeVerdict::Alarm);
}

void MainWindow::SetTopmost(bool topmost)
{
    // The flag is changed on the platform window: setting it on the widget would hide
    // and re-create the window, which flickers and loses the keyboard focus.
    QWindow* window = windowHandle();
    if (!window)
        return;
    if (topmost && !isVisible())
        show();
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != topmost)
        window->setFlag(Qt::WindowStaysOnTopHint, topmost);
    // Every red entry brings the window back above what covers it. A raise only
    // restacks: the keyboard focus stays in the field the operator is typing in, here
    // or in another window. The station's other windows are transient for this one and
    // stay above it (window/StationWindows.h).
    if (topmost)
        window->raise();
}
