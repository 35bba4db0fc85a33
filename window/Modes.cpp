#include "link/LineThread.h"
#include "link/PortNames.h"
#include "link/SerialReceiver.h"
#include "window/LogView.h"
#include "window/MainWindow.h"
#include "window/SerialPortButton.h"

namespace {

enum class Mode { LocalRead, Upload, UserRead };

// The new user of the line has it: the serial component, or the reopened Modbus line.
void TakeMode(MainWindow& form, Mode mode)
{
    if (mode == Mode::Upload) {
        // The devices push their frames at 19200 8N1, whatever the line settings shown.
        form.receiver->BaudRate = 19200;
        form.receiver->Parity = QSerialPort::NoParity;
        form.receiver->ByteSize = QSerialPort::Data8;
        form.receiver->StopBits = QSerialPort::OneStop;
        form.receiver->PortName = form.portBox->currentText();
        form.receiver->Start();
    }

    form.serverPanel->setVisible(mode == Mode::Upload);
    form.runPanel->setVisible(mode == Mode::LocalRead);
    form.manualPanel->setVisible(mode == Mode::UserRead);
    form.blockList->setVisible(mode == Mode::UserRead);
    form.log->setVisible(mode != Mode::UserRead);

    if (form.Running)
        form.EndRun();
    // With "Cloud service" ticked and the link up, "Local read" keeps the link, so that
    // the values it polls reach the server; every other change of mode drops it.
    if (mode == Mode::LocalRead && form.ServerLinkKept())
        form.ShowServerStatusIn(form.runPanel);
    else
        form.DisconnectServer();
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

// The steps every mode shares; only the new user of the line and the panels differ.
// The line is closed (and for the Modbus modes reopened) as a job of its own, so the
// mode is taken when the job in flight has ended and its outcome has been applied.
void SelectMode(MainWindow& form, QRadioButton* button, Mode mode)
{
    // A close of the port that waits for the line counts as closed already.
    if (!form.PortOpen || form.PortJob) {
        form.ShowMessage(QStringLiteral("Plese Open serial port"));
        Deselect(button);
        return;
    }
    // The port box is disabled while the port is open: it names the line that is open.
    const QString port = form.portBox->currentText();
    TcpAddress address;
    const bool network = IsNetworkPort(port) && ParseNetworkPort(port, address).isEmpty();
    if (network && mode == Mode::Upload) {
        // Pushed frames come only over a serial line. The mode in force stays chosen.
        form.ShowMessage(QStringLiteral("Upload server mode needs a serial port"));
        Deselect(button);
        if (QRadioButton* current = CurrentModeButton(form)) {
            const QSignalBlocker blocker(current);
            current->setChecked(true);
        }
        return;
    }
    RtuSettings settings;
    if (!network) {
        form.PortNumber = PortNumberOf(port);
        settings = LineSettingsOf(form, form.PortNumber);
    }
    // The serial component holds the device only in the upload mode, when no job of the
    // line is in flight; it lets go of it before the line is opened again.
    form.receiver->Stop();
    ++form.ModeJobs;
    form.LineAction(true);
    MainWindow* window = &form;
    const int timeout = form.ResponseTimeout;
    form.Line->Post(
        [window, mode, settings, network, address, timeout](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
            if (network)
                // A device out of reach shows in the reads that follow, each trying again.
                ReopenNetworkLine(line, address, timeout);
            else if (mode == Mode::Upload)
                line->Close();
            else
                // A failed reopening shows only in the reads that follow.
                OpenSerialLine(line, settings);
            return [window, mode] {
                --window->ModeJobs;
                window->LineAction(false);
                window->Guard([window, mode] { TakeMode(*window, mode); });
            };
        });
}

} // namespace

void MainWindow::LocalReadClicked()
{
    SelectMode(*this, localReadButton, Mode::LocalRead);
}

void MainWindow::UploadClicked()
{
    SelectMode(*this, uploadButton, Mode::Upload);
}

void MainWindow::UserReadClicked()
{
    SelectMode(*this, userReadButton, Mode::UserRead);
}
