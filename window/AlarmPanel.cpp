/*
 * Keeps the alarm button in step with the station and opens the one alarm window. A transition or
 * a load leads to ShowCount, which counts afresh through Waiting; a click or a notice's request
 * leads to OpenList, run under Guard so that an exception ends in a message box. The notices and
 * the sound are created here at once, but are started only if the keys read at the first load ask
 * for them.
 */
#include "window/AlarmPanel.h"

#include "alarms/AlarmFormKeys.h"
#include "alarms/AlarmList.h"
#include "station/Station.h"
#include "window/Dialogs.h"
#include "window/MakeControl.h"
#include "window/StationWindows.h"

#include <QPushButton>

AlarmPanel::AlarmPanel(Station& station, Dialogs& dialogs, QWidget* window)
    : QObject(window), station_(station), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("alarmPanel"));
    // The free room of the bottom row, between the version's text and the editor's
    // "Value" and "Save".
    alarmButton = MakeButton(window, "alarmButton", QString(), 100, 644, 96, 25);
    notices = new AlarmNoticeFeed(station_, this);
    sound = new AlarmSound(station_, this);
    connect(alarmButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { OpenList(); }); });
    connect(notices, &AlarmNoticeFeed::ListRequested, this, [this] { dialogs_.Guard([this] { OpenList(); }); });
    connect(&station_, &Station::AlarmTransitions, this, &AlarmPanel::ShowCount);
    connect(&station_, &Station::NodesLoaded, this, [this] {
        ReadFormKeys();
        ShowCount();
    });
    ShowCount();
}

void AlarmPanel::ReadFormKeys()
{
    // Later loads stop here, so a change of these keys has no effect until the panel is made
    // again.
    if (keysRead_)
        return;
    keysRead_ = true;
    QStringList problems;
    const AlarmFormKeys keys = ReadAlarmFormKeys(station_.Config(), problems);
    for (const QString& problem : problems)
        station_.Log().Reason(problem);
    if (keys.notices)
        notices->Start();
    if (keys.sound)
        sound->Start();
}

int AlarmPanel::Waiting() const
{
    int waiting = 0;
    const QStringList& sections = station_.Sections();
    // Nodes count from 1. A node whose value alarm and communication alarm both wait adds 2.
    for (int node = 1; node <= station_.NodeCount(); ++node) {
        if (const Station::NodeAlarms* alarms = station_.Alarms(sections[node]))
            waiting += int(AwaitsOperator(alarms->value)) + int(AwaitsOperator(alarms->communication));
    }
    return waiting;
}

void AlarmPanel::ShowCount()
{
    const int waiting = Waiting();
    alarmButton->setText(QStringLiteral("Alarms: %1").arg(waiting));
    alarmButton->setAccessibleName(QStringLiteral("Alarms, %1 unacknowledged").arg(waiting));
    QFont font = alarmButton->font();
    font.setBold(waiting > 0);
    alarmButton->setFont(font);
    SetTextColor(alarmButton, waiting > 0 ? QColor(0xD0, 0x00, 0x00) : QColor(0x00, 0x00, 0x00));
}

void AlarmPanel::OpenList()
{
    // Closing the window deletes it (WA_DeleteOnClose) and the QPointer turns null, so the next
    // call builds a new one; a plain pointer would be left dangling.
    if (!listWindow) {
        QWidget* main = &dialogs_.Owner();
        listWindow = new AlarmListWindow(station_, dialogs_, main);
        listWindow->setAttribute(Qt::WA_DeleteOnClose);
        KeepAboveMainWindow(listWindow, main);
    }
    listWindow->show();
    listWindow->raise();
    listWindow->activateWindow();
}
