#pragma once
// "Serial Port Setting": the port box, the line settings the file gives (shown, not
// chosen) and "Open serial port" / "Close serial port". The station opens or closes
// the line; the panel shows it open or closed when the station says so.
#include "config/LineSettings.h"
#include "window/PortBox.h"

#include <QGroupBox>

class Dialogs;

class QComboBox;
class QLabel;
class QPushButton;
class Station;

class PortPanel : public QGroupBox {
    Q_OBJECT
public:
    PortPanel(Station& station, Dialogs& dialogs, QWidget* parent);

    QLabel *portLabel, *baudLabel, *dataBitsLabel, *parityLabel, *stopBitsLabel;
    PortBox* portBox;
    QComboBox *baudBox, *dataBitsBox, *parityBox, *stopBitsBox;
    QPushButton* openPortButton;

    // The line settings the fields show.
    LineSettings ShownLineSettings() const;
    // Reads the system's serial ports into the port box.
    void ListSerialPorts();
    void OpenPortClicked();

signals:
    // A press of the button was taken: an open or a close begins.
    void OpenPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPortOpened();
    void ShowPortClosed();
    void ShowLoadedConfig();

    Station& station_;
    Dialogs& dialogs_;
};
