/*
 * Turns a click on one of three radio buttons into a request to the station, and keeps the buttons
 * in step with the mode that took the line. A click checks the button first and asks afterwards,
 * so Choose has to undo it on a refusal. A mode that was taken arrives through ModeTaken, where
 * ShowMode records it in shown_. When code checks or clears a button, that button's signals are
 * blocked, since a toggle to checked would ask the station again.
 */
#include "window/ModePanel.h"

#include "window/Dialogs.h"
#include "window/MakeControl.h"

#include <QRadioButton>

ModePanel::ModePanel(Station& station, Dialogs& dialogs, std::function<LineSettings()> shownSettings, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs), shownSettings_(std::move(shownSettings))
{
    PlacePanel(this, "modePanel", QString(), 368, 104, 641, 49);
    localReadButton = Make<QRadioButton>(this, "localReadButton", 40, 14, 160, 22);
    localReadButton->setText(QStringLiteral("Local read"));
    uploadButton = Make<QRadioButton>(this, "uploadButton", 250, 14, 160, 22);
    uploadButton->setText(QStringLiteral("Upload server "));
    userReadButton = Make<QRadioButton>(this, "userReadButton", 460, 14, 160, 22);
    userReadButton->setText(QStringLiteral("User-defined read"));

    // A button's handler runs when the operator selects it, not when it is deselected or
    // selected again.
    for (auto mode : {Station::Mode::LocalRead, Station::Mode::Upload, Station::Mode::UserRead}) {
        connect(Button(mode), &QRadioButton::toggled, this, [this, mode](bool checked) {
            if (checked)
                dialogs_.Guard([this, mode] { Choose(mode); });
        });
    }
    connect(&station_, &Station::ModeTaken, this,
            [this](Station::Mode mode) { dialogs_.Guard([this, mode] { ShowMode(mode); }); });
    connect(&station_, &Station::PortClosed, this, [this] { dialogs_.Guard([this] { ShowPortClosed(); }); });
}

QRadioButton* ModePanel::Button(Station::Mode mode) const
{
    switch (mode) {
    case Station::Mode::LocalRead: return localReadButton;
    case Station::Mode::Upload: return uploadButton;
    case Station::Mode::UserRead: return userReadButton;
    }
    return nullptr;
}

void ModePanel::Choose(Station::Mode mode)
{
    QRadioButton* button = Button(mode);
    // The settings are fetched at each choice, so the station gets them as shown at that moment.
    switch (station_.SelectMode(mode, {}, shownSettings_())) {
    case Station::ModeRefusal::None: return;
    case Station::ModeRefusal::PortClosed: Deselect(button); return;
    case Station::ModeRefusal::NeedsSerialPort:
        // The mode in force stays chosen.
        Deselect(button);
        // With Local read in force and Upload refused, Upload is cleared and Local read checked
        // again, its signals blocked so that the mode is not requested a second time.
        if (shown_) {
            QRadioButton* current = Button(*shown_);
            const QSignalBlocker blocker(current);
            current->setChecked(true);
        }
        return;
    }
}

void ModePanel::ShowMode(Station::Mode mode)
{
    shown_ = mode;
    // Chosen by the operator, or by an unattended start: the button shows it either way.
    if (QRadioButton* button = Button(mode); !button->isChecked()) {
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
}

void ModePanel::ShowPortClosed()
{
    // Forgotten here so that a later refusal cannot bring back a mode from before the port closed.
    shown_.reset();
    for (QRadioButton* mode : {localReadButton, uploadButton, userReadButton})
        Deselect(mode);
}
