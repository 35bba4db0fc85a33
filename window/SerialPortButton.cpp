// "Open serial port" / "Close serial port": the station opens or closes the line; the
// window shows the port open or closed when the station says it is.
#include "window/MainWindow.h"

void MainWindow::OpenPortClicked()
{
    // One press, one job: a press while the last one waits for the line is not taken.
    if (station.PortJob())
        return;
    startButton->setEnabled(true);
    blockReadButton->setEnabled(true);
    writeButton->setEnabled(true);
    if (!station.PortOpen()) {
        station.OpenLine(ShownLineSettings());
        return;
    }
    station.CloseLine();
}

LineSettings MainWindow::ShownLineSettings() const
{
    // What the fields show; only the port can be chosen.
    LineSettings settings = station.Settings().line;
    settings.port = portBox->currentText();
    settings.baud = baudBox->currentText();
    settings.dataBits = dataBitsBox->currentText();
    settings.parity = parityBox->currentText();
    settings.stopBits = stopBitsBox->currentText();
    return settings;
}

void MainWindow::ShowPortOpened()
{
    openPortButton->setText(QStringLiteral("Close serial port"));
    portBox->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{startButton, blockReadButton, writeButton})
        control->setEnabled(true);
}

void MainWindow::ShowPortClosed()
{
    for (QWidget* control : std::initializer_list<QWidget*>{startButton, blockReadButton, stopButton, writeButton})
        control->setEnabled(false);
    openPortButton->setText(QStringLiteral("Open serial port"));
    portBox->setEnabled(true);
    DisconnectServer();
    serverPanel->setVisible(false);
    runPanel->setVisible(false);
    manualPanel->setVisible(false);
    for (QRadioButton* mode : {localReadButton, uploadButton, userReadButton})
        Deselect(mode);
}
