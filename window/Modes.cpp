// The three modes: the station hands the line to the mode chosen; the window shows its
// panels when the mode has taken the line.
#include "window/LogView.h"
#include "window/MainWindow.h"

namespace {

QRadioButton* ModeButton(MainWindow& form, Station::Mode mode)
{
    switch (mode) {
    case Station::Mode::LocalRead: return form.localReadButton;
    case Station::Mode::Upload: return form.uploadButton;
    case Station::Mode::UserRead: return form.userReadButton;
    }
    return nullptr;
}

// The button of the mode whose panel is shown, if any.
QRadioButton* CurrentModeButton(MainWindow& form)
{
    if (form.runPanel->isVisibleTo(&form))
        return form.localReadButton;
    if (form.serverPanel->isVisibleTo(&form))
        return form.uploadButton;
    if (form.manualPanel->isVisibleTo(&form))
        return form.userReadButton;
    return nullptr;
}

void SelectMode(MainWindow& form, Station::Mode mode)
{
    QRadioButton* button = ModeButton(form, mode);
    switch (form.station.SelectMode(mode, {}, form.portPanel->ShownLineSettings())) {
    case Station::ModeRefusal::None: return;
    case Station::ModeRefusal::PortClosed: Deselect(button); return;
    case Station::ModeRefusal::NeedsSerialPort:
        // The mode in force stays chosen.
        Deselect(button);
        if (QRadioButton* current = CurrentModeButton(form)) {
            const QSignalBlocker blocker(current);
            current->setChecked(true);
        }
        return;
    }
}

} // namespace

void MainWindow::ShowMode(Station::Mode mode)
{
    // Chosen by the operator, or by an unattended start: the button shows it either way.
    if (QRadioButton* button = ModeButton(*this, mode); !button->isChecked()) {
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
    serverPanel->setVisible(mode == Station::Mode::Upload);
    runPanel->setVisible(mode == Station::Mode::LocalRead);
    manualPanel->setVisible(mode == Station::Mode::UserRead);
    blockList->setVisible(mode == Station::Mode::UserRead);
    log->setVisible(mode != Station::Mode::UserRead);
    // With "Cloud service" ticked and the link up, "Local read" keeps the link, so that
    // the values it polls reach the server; every other change of mode drops it.
    if (mode == Station::Mode::LocalRead && ServerLinkKept())
        ShowServerStatusIn(runPanel);
    else
        DisconnectServer();
}

void MainWindow::LocalReadClicked()
{
    SelectMode(*this, Station::Mode::LocalRead);
}

void MainWindow::UploadClicked()
{
    SelectMode(*this, Station::Mode::Upload);
}

void MainWindow::UserReadClicked()
{
    SelectMode(*this, Station::Mode::UserRead);
}
