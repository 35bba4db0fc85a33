/*
 * Puts the alarm list and the journal into two tabs of one window, with the list in front, so the
 * journal's query waits until its tab is chosen.
 */
#include "window/AlarmListWindow.h"

#include "window/AlarmJournalView.h"
#include "window/AlarmListView.h"

#include <QTabWidget>
#include <QVBoxLayout>

AlarmListWindow::AlarmListWindow(Station& station, Dialogs& dialogs, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alarmListWindow"));
    setWindowTitle(QStringLiteral("Alarms"));
    resize(960, 420);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("alarmTabs"));
    list = new AlarmListView(station, dialogs, tabs);
    journal = new AlarmJournalView(station, dialogs, tabs);
    tabs->addTab(list, QStringLiteral("Ala&rms"));
    tabs->addTab(journal, QStringLiteral("&Journal"));
    // The journal is asked when it is first looked at, and each time again.
    connect(tabs, &QTabWidget::currentChanged, journal, [this](int tab) {
        // Compared by widget and not by number, so the order of the tabs can change without
        // touching this.
        if (tabs->widget(tab) == journal)
            journal->Load();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs);
}
