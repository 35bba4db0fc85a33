/*
 * Three fields and two buttons start and stop a run that the station carries out. StartClicked
 * hands over the field texts and gets back which of them was refused, if one was. The buttons then
 * follow the station's signals: PortOpened enables "Start", RunStarted swaps it for "Stop",
 * RunEnded swaps back and PortClosed disables both. Visibility is separate, since the panel
 * appears when "Local read" is taken and goes with any other mode or a closed port.
 */
#include "window/RunPanel.h"

#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

RunPanel::RunPanel(Station& station, Dialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs)
{
    PlacePanel(this, "runPanel", QString(), 369, 160, 641, 129);
    nodePauseEdit = MakeEdit(this, "nodePauseEdit", QStringLiteral("1"), 250, 16, 80, 22);
    batchPauseEdit = MakeEdit(this, "batchPauseEdit", QStringLiteral("1"), 250, 50, 80, 22);
    runHoursEdit = MakeEdit(this, "runHoursEdit", QStringLiteral("24"), 250, 84, 80, 22);
    nodePauseLabel = MakeLabel(this, "nodePauseLabel", QStringLiteral("Running interval of a single node (s)"), 12, 18,
                               232, 18, nodePauseEdit);
    batchPauseLabel = MakeLabel(this, "batchPauseLabel", QStringLiteral("Running interval of batch nodes (s)"), 12, 52,
                                232, 18, batchPauseEdit);
    runHoursLabel = MakeLabel(this, "runHoursLabel", QStringLiteral("Total run time (h)"), 12, 86, 232, 18,
                              runHoursEdit);
    runHoursHint = MakeLabel(this, "runHoursHint", QStringLiteral("\"0\"means running all the time"), 340, 86, 200, 18);
    SetTextColor(runHoursHint, QColor(0x80, 0x80, 0x00));
    startButton = MakeButton(this, "startButton", QStringLiteral("Start"), 400, 16, 100, 32);
    stopButton = MakeButton(this, "stopButton", QStringLiteral("Stop"), 520, 16, 100, 32);
    startButton->setEnabled(false);
    stopButton->setEnabled(false);
    MainAction(startButton);
    MainAction(stopButton);
    // The panel stays hidden until ModeTaken reports "Local read".
    setVisible(false);

    connect(startButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { StartClicked(); }); });
    connect(stopButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { StopClicked(); }); });
    connect(&station_, &Station::RunStarted, this, [this] { dialogs_.Guard([this] { ShowRunStarted(); }); });
    connect(&station_, &Station::RunEnded, this, [this] { dialogs_.Guard([this] { ShowRunEnded(); }); });
    connect(&station_, &Station::PortOpened, this, [this] { startButton->setEnabled(true); });
    connect(&station_, &Station::PortClosed, this, [this] { dialogs_.Guard([this] { ShowPortClosed(); }); });
    connect(&station_, &Station::ModeTaken, this,
            [this](Station::Mode mode) { setVisible(mode == Station::Mode::LocalRead); });
    for (QLineEdit* field : {nodePauseEdit, batchPauseEdit, runHoursEdit})
        WatchKeys(field, this);
}

bool RunPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees key events alone, so text set from code, as in ShowRunKeys, does not pass
    // through it.
    if (watched == nodePauseEdit || watched == batchPauseEdit || watched == runHoursEdit)
        return DropsKey(*event, DigitsOnly);
    return QGroupBox::eventFilter(watched, event);
}

void RunPanel::StartClicked()
{
    // The texts go over as they stand, an empty one included; nothing is converted or checked
    // here.
    const Station::RunRefusal refusal = station_.StartRun(
        {nodePauseEdit->text(), batchPauseEdit->text(), runHoursEdit->text()});
    // The field that was refused takes the focus.
    switch (refusal) {
    case Station::RunRefusal::NodePause: nodePauseEdit->setFocus(); break;
    case Station::RunRefusal::BatchPause: batchPauseEdit->setFocus(); break;
    case Station::RunRefusal::RunHours: runHoursEdit->setFocus(); break;
    // With any other result, a started run among them, the focus is left alone.
    default: break;
    }
}

void RunPanel::StopClicked()
{
    station_.StopRun();
}

void RunPanel::ShowRunKeys()
{
    const FormSettings& settings = station_.Settings();
    // An unattended start runs with the run keys or their defaults: the fields show what
    // it runs with, as if the operator had typed them.
    const Station::RunFields fields = settings.autostart
        ? station_.AutoStartFields()
        : Station::RunFields{settings.runNodePause, settings.runBatchPause, settings.runHours};
    for (auto [edit, text] : {std::pair{nodePauseEdit, fields.nodePause}, std::pair{batchPauseEdit, fields.batchPause},
                              std::pair{runHoursEdit, fields.runHours}}) {
        // An empty value leaves its field as it is. On untouched fields, a node pause of "5" with
        // empty run hours turns the first field from "1" to "5" and leaves the last at "24".
        if (!text.isEmpty())
            edit->setText(text);
    }
}

void RunPanel::PortPressed()
{
    // PortOpened enables the button as well; here it happens on the press, before the outcome is
    // known. A PortClosed that follows disables it again.
    startButton->setEnabled(true);
}

void RunPanel::ShowRunStarted()
{
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    // The texts were read when the run started, so an edit made during it would not reach the
    // station.
    for (QLineEdit* field : {nodePauseEdit, batchPauseEdit, runHoursEdit})
        field->setEnabled(false);
}

void RunPanel::ShowRunEnded()
{
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    for (QLineEdit* field : {nodePauseEdit, batchPauseEdit, runHoursEdit})
        field->setEnabled(true);
}

void RunPanel::ShowPortClosed()
{
    startButton->setEnabled(false);
    stopButton->setEnabled(false);
    // Opening the port again enables "Start" but does not show the panel; that takes a new
    // ModeTaken with "Local read".
    setVisible(false);
}
