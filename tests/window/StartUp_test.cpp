// The main window right after start-up: every control's text and state, the boxes at
// their places, the port list, the timers, and where the config file is looked for.
#include "polling/RunTimer.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"
#include "window/NodeListBox.h"

#include "polling/LogColours.h"

#include <QAbstractButton>
#include <QTest>
#include <cmath>

namespace {

// Relative luminance and contrast ratio of two colours, as the web's accessibility
// guidelines define them.
double Luminance(const QColor& colour)
{
    // Undoes the sRGB gamma for one channel given as 0 to 1. Very dark values take the straight
    // line, the rest the power curve: 0.5 becomes (0.555 / 1.055) ^ 2.4, about 0.214.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    // Both luminances are kept so that the lighter one can go on top; the order of the arguments
    // does not matter.
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21, two
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Qt Test calls the private slots in the order they are declared and runs a test once per row of
// the slot with the same name plus "_data". Each test builds its own StationFixture, sets up
// config and ports on it and only then calls Start, so no test depends on what another one left
// behind.
class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void windowIsFixed();
    void inactiveLabelsAreReadable();
    void missingConfigIsNamedInTheLog_data();
    void missingConfigIsNamedInTheLog();
    void groupBoxes_data();
    void groupBoxes();
    void controls_data();
    void controls();
    void hiddenForGood();
    void mainButtonsAreBoldBlue();
    void timers();
    void outputArea();
    void labelsNameTheirFields();
    void portList_data();
    void portList();
    void typingIntoLockedListsChangesNothing();
    void configIsReadFromTheWorkingFolder();
    void screenshot();
};

void StartUpTest::windowIsFixed()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    QCOMPARE(form.size(), QSize(1018, 672));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.windowTitle(), QStringLiteral("Test station"));
    QVERIFY(station.messages.isEmpty());
    // Nothing to maximise: the buttons are minimise and close.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // windowHandle() is null until the native window exists, so it is tested first. The native
    // window has its own flags, checked here apart from the widget's flags above.
    QVERIFY(form.windowHandle() && !form.windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
    // Also when the alarm puts it on top and takes it back.
    form.SetTopmost(true);
    // On and off again before checking, so that the checks below see the window after the whole
    // round trip: still no maximise button, and still the same size.
    form.SetTopmost(false);
    QVERIFY(!form.windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.size(), QSize(1018, 672));
}

void StartUpTest::inactiveLabelsAreReadable()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[n1]\nnode_name=A\n"));
    MainWindow& form = station.Start();
    const QColor background = form.palette().color(QPalette::Window);
    // The colour is read from the label itself, so the ratio below is that of the palette really
    // set on it, not just of the constant.
    const QColor grey = form.nodeEditor->dataTypeLabel->palette().color(QPalette::WindowText);
    QCOMPARE(grey, NodeEditorPanel::InactiveLabelColor());
    // Used twice: as the lower bound for the grey, and doubled as the bar for the active colour.
    // At a ratio of 3.5 the active colour would have to exceed 7.
    const double ratio = Contrast(grey, background);
    // Printed on success too, so the test log shows how much room is left above the limit.
    qInfo("inactive label %s on %s: %.2f:1", qPrintable(grey.name()), qPrintable(background.name()), ratio);
    // 3:1 is the level the guidelines ask of large text; ordinary text needs 4.5:1.
    QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
    // Still plainly lighter than an active label.
    QVERIFY(Contrast(NodeEditorPanel::ActiveLabelColor(), background) > 2 * ratio);
}

void StartUpTest::missingConfigIsNamedInTheLog_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("no config file") << false;
    QTest::newRow("config file there") << true;
}

void StartUpTest::missingConfigIsNamedInTheLog()
{
    QFETCH(bool, withFile);
    StationFixture station;
    // Without this call the station starts with no config file in its folder, which is the case
    // the first row is about.
    if (withFile)
        station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    // Holds for both rows: a missing file is reported in the log and the title, not through the
    // fixture's messages.
    QVERIFY(station.messages.isEmpty());
    if (withFile) {
        // The counterpart that gives the other row its meaning: with a file in place the log must
        // stay empty.
        QCOMPARE(form.outputPanel->log->LineCount(), 0);
        return;
    }
    QCOMPARE(form.windowTitle(), QStringLiteral("File read error"));
    // One heading line and one message line. Of the heading only the start is compared, the
    // message is compared in full.
    QCOMPARE(form.outputPanel->log->LineCount(), 2);
    QVERIFY(form.outputPanel->log->Line(0).startsWith(QLatin1String("  [")));
    QCOMPARE(form.outputPanel->log->Line(1),
             "No configuration file: " + form.station.ConfigPath() + " was not found; the defaults are shown");
    QCOMPARE(form.outputPanel->log->LineColour(1), LogColour::Maroon);
    // Folders are compared, not files, because the file does not exist in this row and the
    // canonical path of something missing is empty. The canonical form also evens out links and
    // relative parts.
    QCOMPARE(QDir(QFileInfo(form.station.ConfigPath()).absolutePath()).canonicalPath(),
             QDir(station.Folder() + "/config").canonicalPath());
}

void StartUpTest::groupBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Left, top, width and height, relative to the main window, since groupBoxes also checks that
    // each box is its direct child.
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("visible");
    QTest::newRow("nodeListPanel") << "nodeListPanel"
                                   << "Command List" << QRect(8, 8, 353, 193) << true;
    // The list box above reaches down to 8 + 193 = 201, so these two boxes overlap by 9 pixels.
    QTest::newRow("nodeNamePanel") << "nodeNamePanel"
                                   << "" << QRect(8, 192, 353, 41) << true;
    QTest::newRow("acquisitionPanel") << "acquisitionPanel"
                                      << "Data Acquisition Setting" << QRect(8, 240, 353, 81) << true;
    QTest::newRow("alarmPanel") << "alarmPanel"
                                << "Alarm Data" << QRect(8, 328, 353, 313) << true;
    QTest::newRow("portPanel") << "portPanel"
                               << "Serial Port Setting" << QRect(368, 8, 641, 89) << true;
    QTest::newRow("modePanel") << "modePanel"
                               << "" << QRect(368, 104, 641, 49) << true;
    // This box and the next two share one area between the mode box and the output box, and all
    // three are hidden at start. Their places differ by a pixel: this one starts at x 369, and the
    // server box starts at y 161 but is one pixel lower in height, so all end at y 289.
    QTest::newRow("runPanel") << "runPanel"
                              << "" << QRect(369, 160, 641, 129) << false;
    QTest::newRow("manualPanel") << "manualPanel"
                                 << "" << QRect(368, 160, 641, 129) << false;
    QTest::newRow("serverPanel") << "serverPanel"
                                 << "" << QRect(368, 161, 641, 128) << false;
    // Ends at 296 + 374 = 670, just inside the window height of 672.
    QTest::newRow("outputPanel") << "outputPanel"
                                 << "" << QRect(368, 296, 641, 374) << true;
}

void StartUpTest::groupBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, visible);
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    auto* box = form.findChild<QGroupBox*>(name);
    // Ends the test when no box has that name; the lines below would otherwise go through a null
    // pointer.
    QVERIFY(box);
    // findChild searches all levels, so finding the box does not yet show that it sits directly in
    // the window.
    QCOMPARE(box->parentWidget(), &form);
    QCOMPARE(box->title(), caption);
    QCOMPARE(box->geometry(), place);
    // isVisible() is true only if the parents are shown as well, so the rows with true also need
    // the window to be on screen.
    QCOMPARE(box->isVisible(), visible);
}

// text: the control's text ("-" for none to compare); state: "on" or "off".
void StartUpTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // The object name doubles as the row's name, so a failure report says which control is wrong
    // and a single control can be run by name.
    const auto row = [](const char* name, const char* box, const QString& text, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(box) << text << enabled;
    };
    // The settings come from the file written by ConfigText.
    row("portBox", "portPanel", "COM3", true);
    row("baudBox", "portPanel", "9600", false);
    row("dataBitsBox", "portPanel", "8", false);
    row("parityBox", "portPanel", "none", false);
    row("stopBitsBox", "portPanel", "1", false);
    row("openPortButton", "portPanel", "Open serial port", true);
    row("localReadButton", "modePanel", "Local read", true);
    // Texts are compared letter for letter, so the blank at the end counts.
    row("uploadButton", "modePanel", "Upload server ", true);
    row("userReadButton", "modePanel", "User-defined read", true);
    // The panels of these controls are hidden at start. That does not disturb the check, because
    // the enabled state does not depend on visibility.
    row("nodePauseEdit", "runPanel", "1", true);
    row("batchPauseEdit", "runPanel", "1", true);
    row("runHoursEdit", "runPanel", "24", true);
    row("runHoursHint", "runPanel", "\"0\"means running all the time", true);
    row("startButton", "runPanel", "Start", false);
    row("stopButton", "runPanel", "Stop", false);
    row("readSlaveEdit", "manualPanel", "1", true);
    row("readFunctionBox", "manualPanel", "03", true);
    row("readStartEdit", "manualPanel", "0", true);
    row("readQuantityEdit", "manualPanel", "20", true);
    row("blockReadButton", "manualPanel", "User-defined read", false);
    row("writeButton", "manualPanel", "Updata", false);
    row("cloudServiceBox", "serverPanel", "Cloud service", true);
    row("serverHostEdit", "serverPanel", "127.0.0.1", true);
    row("serverPortEdit", "serverPanel", "3003", true);
    row("connectButton", "serverPanel", "Connect", true);
    row("disconnectButton", "serverPanel", "Disconnect", false);
    row("serverStatusLabel", "serverPanel", "The server is not connected", true);
    row("selectFileButton", "nodeListPanel", "Select file", true);
    row("addButton", "nodeListPanel", "Add", true);
    row("updateButton", "nodeListPanel", "Updata", false);
    row("deleteButton", "nodeListPanel", "Delete", false);
    // From here on the fields of a node are empty and disabled, although the config used by
    // controls() does contain a node: loading the file alone does not fill them.
    row("nodeNameEdit", "nodeNamePanel", "", false);
    row("nodeSlaveEdit", "acquisitionPanel", "", false);
    row("nodeFunctionEdit", "acquisitionPanel", "", false);
    row("nodeRegisterEdit", "acquisitionPanel", "", false);
    row("customAlarmButton", "alarmPanel", "Custom alarm setting", false);
    row("remoteAlarmButton", "alarmPanel", "Read alarm remotely", false);
    row("dataTypeBox", "alarmPanel", "", false);
    row("noNcTypeBox", "alarmPanel", "", false);
    // Six edits with the same expectation; each still becomes a row of its own.
    for (const char* edit : {"lowerLimitEdit", "upperLimitEdit", "dataTypeRegisterEdit", "noNcTypeRegisterEdit",
                             "lowerLimitRegisterEdit", "upperLimitRegisterEdit"})
        row(edit, "alarmPanel", "", false);
    // These last two controls lie directly in the window, so the expected parent is the window's
    // own object name.
    row("saveButton", "mainWindow", "Save", false);
    row("versionLabel", "mainWindow", "Version:V3.02", true);
}

void StartUpTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    StationFixture station;
    station.WriteConfig(ConfigText("[n1]\nnode_name=A\nalarm_mode=0\n"));
    MainWindow& form = station.Start();
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // Compares the direct parent only; a control moved into a nested container would fail here
    // even if it stayed inside the same box.
    QCOMPARE(widget->parentWidget()->objectName(), box);
    QCOMPARE(widget->isEnabled(), enabled);
    // Stays empty for a widget that is none of the four kinds below, so such a row could pass only
    // with an empty expected text.
    QString shown;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        shown = combo->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        shown = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        shown = button->text();
        // QAbstractButton covers push buttons, radio buttons and check boxes. A button that cannot
        // be checked reports false, so the test can be applied to all of them.
        QVERIFY2(!button->isChecked(), "nothing is selected or ticked at start");
    } else if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    QCOMPARE(shown, text);
}

void StartUpTest::hiddenForGood()
{
    StationFixture station;
    MainWindow& form = station.Start();
    // isHidden() asks for the widget's own state. isVisible() would prove nothing, as it is false
    // for every child while the server panel itself is hidden. The list type is spelt out so that
    // pointers to different widget classes convert to QWidget*.
    for (QWidget* widget : std::initializer_list<QWidget*>{form.serverPanel->commandLabel,
                                                           form.serverPanel->commandEdit, form.serverPanel->sendButton})
        QVERIFY(widget->isHidden());
    // The hidden controls still carry their texts, and these are held to fixed values as well.
    QCOMPARE(form.serverPanel->commandLabel->text(), QStringLiteral("COMMAND"));
    QCOMPARE(form.serverPanel->commandEdit->text(), ServerPanel::UnusedCommandText());
    QCOMPARE(form.serverPanel->sendButton->text(), QStringLiteral("SEND"));
}

void StartUpTest::mainButtonsAreBoldBlue()
{
    StationFixture station;
    MainWindow& form = station.Start();
    for (QPushButton* button : {form.portPanel->openPortButton, form.runPanel->startButton, form.runPanel->stopButton,
                                form.manualPanel->blockReadButton, form.manualPanel->writeButton,
                                form.serverPanel->connectButton, form.serverPanel->disconnectButton}) {
        QVERIFY2(button->font().bold(), qPrintable(button->objectName()));
        // Both colour groups are read straight from the palette, so it makes no difference whether
        // the button is enabled at the moment.
        QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
        // A disabled button must not keep the blue, or it would look as if it could be pressed.
        QVERIFY(button->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(Qt::blue));
    }
    // The counter-check: an ordinary button is not bold, so the bold font was not simply set for
    // the whole application.
    QVERIFY(!form.nodeListPanel->selectFileButton->font().bold());
    QCOMPARE(form.runPanel->runHoursHint->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x00));
    QCOMPARE(form.serverPanel->serverStatusLabel->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
    // No config is written here, so these eight labels are seen with no node loaded and must all
    // wear the inactive colour.
    for (QLabel* label : {form.nodeEditor->dataTypeLabel, form.nodeEditor->noNcTypeLabel,
                          form.nodeEditor->lowerLimitLabel, form.nodeEditor->upperLimitLabel,
                          form.nodeEditor->dataTypeRegisterLabel, form.nodeEditor->noNcTypeRegisterLabel,
                          form.nodeEditor->lowerLimitRegisterLabel, form.nodeEditor->upperLimitRegisterLabel})
        QCOMPARE(label->palette().color(QPalette::WindowText), NodeEditorPanel::InactiveLabelColor());
}

void StartUpTest::timers()
{
    StationFixture station;
    MainWindow& form = station.Start();
    struct Expected {
        QTimer* timer;
        int interval;
        bool active;
    };
    // Intervals are in milliseconds: 86400000 is 24 * 60 * 60 * 1000, one day. The daily timer is
    // the only one of the six that runs from the start; the others wait with the interval given
    // here. Naming Expected in each entry lets the compiler deduce the list type.
    for (const Expected& e :
         {Expected{&form.station.Run().Tick(), 300, false}, Expected{&form.station.Run().NodePause(), 5000, false},
          Expected{&form.station.Run().BatchPause(), 1000, false}, Expected{&form.station.Run().RunTime(), 0, false},
          Expected{&form.station.Upload().Watchdog(), 5000, false},
          Expected{&form.station.DailyClearTimer(), 86400000, true}}) {
        QCOMPARE(e.timer->interval(), e.interval);
        QCOMPARE(e.timer->isActive(), e.active);
    }
    QVERIFY(!form.station.PortOpen());
    QVERIFY(!form.station.Running());
    // The cast gives both sides the same type, which QCOMPARE requires. Zero is the value before
    // any node is chosen.
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(0));
}

void StartUpTest::outputArea()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    QCOMPARE(form.outputPanel->log->geometry(), QRect(8, 8, 625, 361));
    // Exactly the same rectangle as the log, and both are visible, so only the stacking order
    // decides which one the user sees.
    QCOMPARE(form.outputPanel->blockList->geometry(), QRect(8, 8, 625, 361));
    QVERIFY(form.outputPanel->log->isVisible());
    QVERIFY(form.outputPanel->blockList->isVisible());
    // The list lies in front of the log.
    const QObjectList& children = form.outputPanel->children();
    // Siblings are drawn in the order of the parent's child list, so the later one covers the
    // earlier. Creating the two the other way round, or raising the log, would break this.
    QVERIFY(children.indexOf(form.outputPanel->blockList) > children.indexOf(form.outputPanel->log));
    QVERIFY(form.outputPanel->log->toPlainText().isEmpty());
    QCOMPARE(form.outputPanel->blockList->count(), 0);
    // The log takes no typing: only the station writes it.
    form.outputPanel->log->setFocus();
    // The keys go straight to the log widget, so an empty text afterwards means that it refused
    // them.
    QTest::keyClicks(form.outputPanel->log, QStringLiteral("typed"));
    QVERIFY(form.outputPanel->log->toPlainText().isEmpty());
    QCOMPARE(form.outputPanel->log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.outputPanel->log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void StartUpTest::labelsNameTheirFields()
{
    StationFixture station;
    MainWindow& form = station.Start();
    // Searches all panels, the hidden ones included, so a new label anywhere in the window is
    // checked without being added here.
    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    int withBuddy = 0;
    for (QLabel* label : labels) {
        // These three show information of their own and belong to no input field. A new label of
        // that kind has to be added to this exception.
        if (label == form.versionLabel || label == form.runPanel->runHoursHint
            || label == form.serverPanel->serverStatusLabel)
            continue;
        // The buddy is the field that gets the focus from the label's shortcut key and that
        // assistive tools connect with the label.
        QVERIFY2(label->buddy(), qPrintable(label->objectName() + " has no field"));
        ++withBuddy;
    }
    // Two samples that check for the right field; the loop only shows that there is some field.
    QCOMPARE(form.nodeEditor->dataTypeLabel->buddy(), form.nodeEditor->dataTypeBox);
    QCOMPARE(form.nodeEditor->upperLimitRegisterLabel->buddy(), form.nodeEditor->upperLimitRegisterEdit);
    QCOMPARE(form.nodeEditor->nodeNameLabel->text(), QStringLiteral("Custom name"));
    // Keeps the loop from passing on nothing: with no labels found, every check inside it would be
    // skipped.
    QVERIFY(withBuddy > 20);
}

void StartUpTest::portList_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("shown");
    // A null QByteArray stands for "write no file" in portList. The box then shows the default
    // port, though its list is empty.
    QTest::newRow("no ports, no file") << QStringList() << QByteArray() << QStringList() << "COM1";
    QTest::newRow("no ports, port from the file") << QStringList() << ConfigText("") << QStringList() << "COM3";
    // The names are ordered as text, ignoring case, not by number: com10 and COM10a come before
    // COM2 because "1" sorts before "2". With case counting, com10 would move behind all the
    // upper-case names. COM3 from the file is shown although it is not in the list.
    QTest::newRow("case-independent order")
        << QStringList{"COM2", "com10", "COM1", "ttyUSB0", "COM10a"} << ConfigText("")
        << QStringList{"COM1", "com10", "COM10a", "COM2", "ttyUSB0"} << "COM3";
    QTest::newRow("file names a listed port")
        << QStringList{"ttyS1", "COM3"} << ConfigText("") << QStringList{"COM3", "ttyS1"} << "COM3";
}

void StartUpTest::portList()
{
    QFETCH(QStringList, system);
    QFETCH(QByteArray, config);
    QFETCH(QStringList, items);
    QFETCH(QString, shown);
    StationFixture station;
    // isNull(), not isEmpty(): only a default-made array means no file, while an empty but
    // non-null one would be written.
    if (!config.isNull())
        station.WriteConfig(config);
    // Has to be set before Start, as the port list is compared as it stands right after start-up.
    station.serialPorts = system;
    MainWindow& form = station.Start();
    QStringList listed;
    for (int i = 0; i < form.portPanel->portBox->count(); ++i)
        listed.append(form.portPanel->portBox->itemText(i));
    QCOMPARE(listed, items);
    QCOMPARE(form.portPanel->portBox->currentText(), shown);
}

void StartUpTest::typingIntoLockedListsChangesNothing()
{
    StationFixture station;
    station.serialPorts = {"COM1", "COM3", "COM4"};
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    form.portPanel->portBox->setFocus();
    QTest::keyClicks(form.portPanel->portBox, "COM9x");
    // The combo box and the line edit inside it are separate widgets, so keys are sent to each.
    // "4" would spoil the text to "COM34" if the edit accepted it.
    QTest::keyClicks(form.portPanel->portBox->lineEdit(), "4");
    QCOMPARE(form.portPanel->portBox->currentText(), QStringLiteral("COM3"));
    // A choice from the list does change it.
    form.portPanel->portBox->setCurrentIndex(2);
    QCOMPARE(form.portPanel->portBox->currentText(), QStringLiteral("COM4"));
    for (QComboBox* fixed : {form.portPanel->baudBox, form.portPanel->dataBitsBox, form.portPanel->parityBox,
                             form.portPanel->stopBitsBox}) {
        QVERIFY(!fixed->isEnabled());
        // lineEdit() is null for a combo box that is not editable, so these boxes must stay
        // editable with a read-only edit; being disabled is checked separately.
        QVERIFY(fixed->lineEdit()->isReadOnly());
    }
}

void StartUpTest::configIsReadFromTheWorkingFolder()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[a]\nnode_name=First\n[b]\nnode_name=Second\n", "Working folder"));
    MainWindow& form = station.Start();
    QCOMPARE(QDir(form.station.ConfigPath()).canonicalPath(), QDir(station.ConfigPath()).canonicalPath());
    // Makes the test meaningful: if the two folders were the same, the path could not tell which
    // of them was used.
    QVERIFY(QDir::currentPath() != QCoreApplication::applicationDirPath());
    // Title and nodes show that the file was really read, not just that the path is right.
    QCOMPARE(form.windowTitle(), QStringLiteral("Working folder"));
    QCOMPARE(form.nodeListPanel->nodeList->count(), 2);
    // Item 1 is the second section, so the list keeps the order of the file.
    QCOMPARE(form.nodeListPanel->nodeList->item(1)->text(), QStringLiteral("Second"));
}

// Leaves a picture of the main window after start-up in the build folder.
void StartUpTest::screenshot()
{
    StationFixture station;
    // The folder macro must expand to a string literal, because it is joined with the rest of the
    // path at compile time.
    QFile sample(QStringLiteral(STATION_SOURCE_DIR "/demo/config.ini"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    station.WriteConfig(sample.readAll());
    station.serialPorts = {"ttyS0", "ttyUSB0"};
    MainWindow& form = station.Start();
    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/main-window.png");
    // save() does not create folders, so a fresh build folder needs this first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The picture is only written, not compared with another one; the test fails only if saving
    // fails. The format follows from the file's ending.
    QVERIFY(form.grab().save(path));
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(StartUpTest)
#include "StartUp_test.moc"
