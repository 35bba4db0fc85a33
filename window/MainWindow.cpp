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
#include "window/NodeListBox.h"
#include "window/OutputPanel.h"
#include "window/PortPanel.h"
#include "window/RunPanel.h"
#include "window/ServerPanel.h"
#include "window/StationWindows.h"

#include <QApplication>
#include <QKeyEvent>

QColor MainWindow::ActiveLabelColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor MainWindow::InactiveLabelColor()
{
    // Light enough to read as greyed out beside the black of an active label, dark
    // enough to stay readable on the window's background (about 3.5:1 on its E3 grey).
    return QColor(0x76, 0x76, 0x76);
}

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
    nodeNamePanel = MakeBox(this, "nodeNamePanel", QString(), 8, 192, 353, 41);
    nodeNameEdit = MakeEdit(nodeNamePanel, "nodeNameEdit", QString(), 120, 11, 222, 22);
    nodeNameLabel = MakeLabel(nodeNamePanel, "nodeNameLabel", QStringLiteral("Custom name"), 10, 13, 105, 18,
                              nodeNameEdit);

    acquisitionPanel = MakeBox(this, "acquisitionPanel", QStringLiteral("Data Acquisition Setting"), 8, 240, 353, 81);
    nodeSlaveEdit = MakeEdit(acquisitionPanel, "nodeSlaveEdit", QString(), 10, 46, 100, 22);
    nodeFunctionEdit = MakeEdit(acquisitionPanel, "nodeFunctionEdit", QString(), 126, 46, 100, 22);
    nodeRegisterEdit = MakeEdit(acquisitionPanel, "nodeRegisterEdit", QString(), 242, 46, 100, 22);
    nodeSlaveLabel = MakeLabel(acquisitionPanel, "nodeSlaveLabel", QStringLiteral("Modbus address"), 10, 24, 110, 18,
                               nodeSlaveEdit);
    nodeFunctionLabel = MakeLabel(acquisitionPanel, "nodeFunctionLabel", QStringLiteral("Function code"), 126, 24, 110,
                                  18, nodeFunctionEdit);
    nodeRegisterLabel = MakeLabel(acquisitionPanel, "nodeRegisterLabel", QStringLiteral("Register address"), 242, 24,
                                  110, 18, nodeRegisterEdit);

    alarmPanel = MakeBox(this, "alarmPanel", QStringLiteral("Alarm Data"), 8, 328, 353, 313);
    const int labelX = 22, labelW = 222, fieldX = 248, fieldW = 95, fieldH = 22;
    customAlarmButton = Make<QRadioButton>(alarmPanel, "customAlarmButton", 10, 20, 300, 20);
    customAlarmButton->setText(QStringLiteral("Custom alarm setting"));
    dataTypeBox = MakeCombo(alarmPanel, "dataTypeBox", {QStringLiteral("NO/NC"), QStringLiteral("Analog")}, false,
                            fieldX, 46, fieldW, fieldH);
    noNcTypeBox = MakeCombo(alarmPanel, "noNcTypeBox", {QStringLiteral("NC Alarm"), QStringLiteral("NO Alarm")}, false,
                            fieldX, 74, fieldW, fieldH);
    lowerLimitEdit = MakeEdit(alarmPanel, "lowerLimitEdit", QString(), fieldX, 102, fieldW, fieldH);
    upperLimitEdit = MakeEdit(alarmPanel, "upperLimitEdit", QString(), fieldX, 130, fieldW, fieldH);
    dataTypeLabel = MakeLabel(alarmPanel, "dataTypeLabel", QStringLiteral("Date type"), labelX, 48, labelW, 18,
                              dataTypeBox);
    noNcTypeLabel = MakeLabel(alarmPanel, "noNcTypeLabel", QStringLiteral("NO/NC alarm type"), labelX, 76, labelW, 18,
                              noNcTypeBox);
    lowerLimitLabel = MakeLabel(alarmPanel, "lowerLimitLabel", QStringLiteral("Lower limit of analog alarm"), labelX,
                                104, labelW, 18, lowerLimitEdit);
    upperLimitLabel = MakeLabel(alarmPanel, "upperLimitLabel", QStringLiteral("Upper limit of analog alarm"), labelX,
                                132, labelW, 18, upperLimitEdit);
    remoteAlarmButton = Make<QRadioButton>(alarmPanel, "remoteAlarmButton", 10, 164, 300, 20);
    remoteAlarmButton->setText(QStringLiteral("Read alarm remotely"));
    dataTypeRegisterEdit = MakeEdit(alarmPanel, "dataTypeRegisterEdit", QString(), fieldX, 190, fieldW, fieldH);
    noNcTypeRegisterEdit = MakeEdit(alarmPanel, "noNcTypeRegisterEdit", QString(), fieldX, 218, fieldW, fieldH);
    lowerLimitRegisterEdit = MakeEdit(alarmPanel, "lowerLimitRegisterEdit", QString(), fieldX, 246, fieldW, fieldH);
    upperLimitRegisterEdit = MakeEdit(alarmPanel, "upperLimitRegisterEdit", QString(), fieldX, 274, fieldW, fieldH);
    dataTypeRegisterLabel = MakeLabel(alarmPanel, "dataTypeRegisterLabel", QStringLiteral("Date type_Register address"),
                                      labelX, 192, labelW, 18, dataTypeRegisterEdit);
    noNcTypeRegisterLabel = MakeLabel(alarmPanel, "noNcTypeRegisterLabel",
                                      QStringLiteral("NO/NC alarm type_Register address"), labelX, 220, labelW, 18,
                                      noNcTypeRegisterEdit);
    lowerLimitRegisterLabel = MakeLabel(alarmPanel, "lowerLimitRegisterLabel",
                                        QStringLiteral("Lower limit of analog alarm_Register address"), labelX, 248,
                                        labelW, 18, lowerLimitRegisterEdit);
    upperLimitRegisterLabel = MakeLabel(alarmPanel, "upperLimitRegisterLabel",
                                        QStringLiteral("Upper limit of analog alarm_Register address"), labelX, 276,
                                        labelW, 18, upperLimitRegisterEdit);
    for (QLabel* label : {lowerLimitRegisterLabel, upperLimitRegisterLabel}) {
        QFont smaller = label->font();
        smaller.setPixelSize(11);
        label->setFont(smaller);
    }

    saveButton = MakeButton(this, "saveButton", QStringLiteral("Save"), 280, 644, 75, 25);
    saveButton->setEnabled(false);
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

void MainWindow::AddKeyFilter(QWidget* widget, void (MainWindow::*handler)(QChar&))
{
    widget->installEventFilter(this);
    keyFilters_.emplace_back(widget, handler);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
        combo->lineEdit()->installEventFilter(this);
        keyFilters_.emplace_back(combo->lineEdit(), handler);
    }
}

void MainWindow::ConnectHandlers()
{
    Bind(customAlarmButton, &QRadioButton::clicked, &MainWindow::CustomAlarmClicked);
    Bind(remoteAlarmButton, &QRadioButton::clicked, &MainWindow::RemoteAlarmClicked);
    Bind(dataTypeBox, &QComboBox::activated, &MainWindow::DataTypeChanged);

    Bind(selectFileButton, &QPushButton::clicked, &MainWindow::SelectFileClicked);
    Bind(addButton, &QPushButton::clicked, &MainWindow::AddClicked);
    Bind(updateButton, &QPushButton::clicked, &MainWindow::UpdateClicked);
    Bind(deleteButton, &QPushButton::clicked, &MainWindow::DeleteClicked);
    Bind(saveButton, &QPushButton::clicked, &MainWindow::SaveClicked);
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

    AddKeyFilter(dataTypeBox, &MainWindow::DataTypeBoxKeyPress);
    AddKeyFilter(noNcTypeBox, &MainWindow::NoNcTypeBoxKeyPress);
    AddKeyFilter(nodeSlaveEdit, &MainWindow::NodeSlaveEditKeyPress);
    AddKeyFilter(nodeFunctionEdit, &MainWindow::NodeFunctionEditKeyPress);
    AddKeyFilter(nodeRegisterEdit, &MainWindow::NodeRegisterEditKeyPress);
    AddKeyFilter(lowerLimitEdit, &MainWindow::LowerLimitEditKeyPress);
    AddKeyFilter(upperLimitEdit, &MainWindow::UpperLimitEditKeyPress);
    AddKeyFilter(dataTypeRegisterEdit, &MainWindow::DataTypeRegisterEditKeyPress);
    AddKeyFilter(noNcTypeRegisterEdit, &MainWindow::NoNcTypeRegisterEditKeyPress);
    AddKeyFilter(lowerLimitRegisterEdit, &MainWindow::LowerLimitRegisterEditKeyPress);
    AddKeyFilter(upperLimitRegisterEdit, &MainWindow::UpperLimitRegisterEditKeyPress);
    ConnectHistoryHandlers();
    ConnectStatisticsHandlers();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    QChar character = TypedCharacter(*static_cast<QKeyEvent*>(event));
    if (character.isNull())
        return QWidget::eventFilter(watched, event);
    for (const auto& [widget, handler] : keyFilters_) {
        if (widget == watched) {
            (this->*handler)(character);
            return character.isNull();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        dialogs.Guard([this] { WindowShown(); });
    }
}
