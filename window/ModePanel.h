#pragma once
// The three modes: the station hands the line to the mode chosen; the button of the
// mode that took the line stays chosen (an unattended start chooses it too), and none
// is chosen while the port is closed. The panels of each mode show themselves from the
// station's ModeTaken.
#include "config/LineSettings.h"
#include "station/Station.h"

#include <QGroupBox>
#include <functional>
#include <optional>

class Dialogs;
class QRadioButton;

class ModePanel : public QGroupBox {
    Q_OBJECT
public:
    // `shownSettings`: the line settings and port the window shows, which the mode takes
    // the line with.
    ModePanel(Station& station, Dialogs& dialogs, std::function<LineSettings()> shownSettings, QWidget* parent);

    QRadioButton *localReadButton, *uploadButton, *userReadButton;

    void LocalReadClicked() { Choose(Station::Mode::LocalRead); }
    void UploadClicked() { Choose(Station::Mode::Upload); }
    void UserReadClicked() { Choose(Station::Mode::UserRead); }

private:
    void Choose(Station::Mode mode);
    void ShowMode(Station::Mode mode);
    void ShowPortClosed();
    QRadioButton* Button(Station::Mode mode) const;

    Station& station_;
    Dialogs& dialogs_;
    std::function<LineSettings()> shownSettings_;
    // The mode whose panels are shown, if any.
    std::optional<Station::Mode> shown_;
};
