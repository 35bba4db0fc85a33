#include "window/SerialPortButton.h"
#include "base/Convert.h"
#include "base/StationError.h"
#include "link/LineThread.h"
#include "link/OpenFailure.h"
#include "link/PortNames.h"
#include "link/SerialReceiver.h"
#include "link/TcpLine.h"
#include "polling/LogColours.h"
#include "window/MainWindow.h"

RtuSettings LineSettingsOf(const MainWindow& form, int portNumber)
{
    RtuSettings settings;
    settings.portNumber = portNumber;
    settings.devicePath = DevicePathOf(form.portBox->currentText());
    settings.baud = StrToInt(form.baudBox->currentText());
    settings.parity = form.parityBox->currentText().left(1).toLatin1();
    settings.dataBits = StrToInt(form.dataBitsBox->currentText());
    settings.stopBits = StrToInt(form.stopBitsBox->currentText());
    settings.responseTimeoutMs = form.ResponseTimeout;
    return settings;
}

void NetworkPortFailed(MainWindow& form, const QString& port, const QString& reason)
{
    form.ShowMessage(QStringLiteral("Open the serial failure"));
    form.LogReason(port + QStringLiteral(": ") + reason);
}

void MainWindow::OpenPortClicked()
{
    // One press, one job: a press while the last one waits for the line is not taken.
    if (PortJob)
        return;
    startButton->setEnabled(true);
    blockReadButton->setEnabled(true);
    writeButton->setEnabled(true);
    if (!PortOpen) {
        const QString port = portBox->currentText();
        // A network device has no port number, no line settings and no lock.
        const bool network = IsNetworkPort(port);
        std::function<LineOpened(std::unique_ptr<ModbusLine>&)> open;
        if (network) {
            TcpAddress address;
            if (const QString wrong = ParseNetworkPort(port, address); !wrong.isEmpty()) {
                NetworkPortFailed(*this, port, wrong);
                return;
            }
            const int timeout = ResponseTimeout;
            open = [address, timeout](std::unique_ptr<ModbusLine>& line) {
                return OpenNetworkLine(line, address, timeout);
            };
        } else {
            PortNumber = PortNumberOf(port);
            const RtuSettings settings = LineSettingsOf(*this, PortNumber);
            open = [settings](std::unique_ptr<ModbusLine>& line) { return OpenSerialLine(line, settings); };
        }
        PortJob = true;
        LineAction(true);
        Line->Post([this, open, port, network](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
            const LineOpened opened = open(line);
            return [this, port, opened, network] {
                PortJob = false;
                LineAction(false);
                Guard([this, port, opened, network] {
                    if (!opened.ok) {
                        if (network) {
                            NetworkPortFailed(*this, port, opened.reason);
                        } else {
                            ShowMessage(QStringLiteral("Open the serial failure"));
                            LogReason(OpenFailureReason(opened.error, DevicePathOf(port)));
                        }
                        return;
                    }
                    PortOpen = true;
                    openPortButton->setText(QStringLiteral("Close serial port"));
                    portBox->setEnabled(false);
                    // A settings write: without a config file it makes one.
                    try {
                        ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("port"), port);
                    } catch (const StationError& error) {
                        throw StationError(
                            error.Message(),
                            error.Reason()
                                + QStringLiteral("; the serial port %1 is open, but its name is not stored").arg(port));
                    }
                });
            };
        });
        return;
    }

    PortJob = true;
    LineAction(true);
    // The close is taken when the job in flight has ended and its outcome is applied.
    Line->Run(
        [](ModbusLine& line) {
            line.Close();
            return true;
        },
        [this](bool) {
            PortJob = false;
            LineAction(false);
            Guard([this] {
                // Start keeps this button disabled during a run; should the close still
                // meet one, the run ends as by Stop, so that no tick reads a closed line.
                if (Running)
                    EndRun();
                for (QWidget* control :
                     std::initializer_list<QWidget*>{startButton, blockReadButton, stopButton, writeButton})
                    control->setEnabled(false);
                receiver->Stop();
                PortOpen = false;
                Running = false;
                openPortButton->setText(QStringLiteral("Open serial port"));
                portBox->setEnabled(true);
                DisconnectServer();
                serverPanel->setVisible(false);
                runPanel->setVisible(false);
                manualPanel->setVisible(false);
                for (QRadioButton* mode : {localReadButton, uploadButton, userReadButton})
                    Deselect(mode);
            });
        });
}

bool MainWindow::LineIdle() const
{
    return Line->Pending() == 0;
}

void MainWindow::LineAction(bool begin)
{
    LineActions += begin ? 1 : -1;
    if (LineActions == 1 && begin)
        setCursor(Qt::BusyCursor);
    else if (LineActions == 0)
        unsetCursor();
}
