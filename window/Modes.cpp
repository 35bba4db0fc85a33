#include "link/LineThread.h"
#include "link/PortNames.h"
#include "link/SerialReceiver.h"
#include "window/LogView.h"
#include "window/MainWindow.h"
#include "window/SerialPortButton.h"

namespace {

enum class Mode { LocalRead, Upload, UserRead };

// The new user of the line has it: the serial component, or the reopened Modbus line.
void TakeMode(TForm1& form, Mode mode)
{
    if (mode == Mode::Upload) {
        // The devices push their frames at 19200 8N1, whatever the line settings shown.
        form.Comm1->BaudRate = 19200;
        form.Comm1->Parity = QSerialPort::NoParity;
        form.Comm1->ByteSize = QSerialPort::Data8;
        form.Comm1->StopBits = QSerialPort::OneStop;
        form.Comm1->CommName = form.ComboBox1->currentText();
        form.Comm1->StartComm();
    }

    form.GroupBox9->setVisible(mode == Mode::Upload);
    form.GroupBox4->setVisible(mode == Mode::LocalRead);
    form.GroupBox2->setVisible(mode == Mode::UserRead);
    form.ListBox1->setVisible(mode == Mode::UserRead);
    form.RichEdit1->setVisible(mode != Mode::UserRead);

    if (form.Running)
        form.EndRun();
    // With "Cloud service" ticked and the link up, "Local read" keeps the link, so that
    // the values it polls reach the server; every other change of mode drops it.
    if (mode == Mode::LocalRead && form.ServerLinkKept())
        form.ShowServerStatusIn(form.GroupBox4);
    else
        form.DisconnectServer();
}

// The button of the mode whose panel is shown, if any.
QRadioButton* CurrentModeButton(TForm1& form)
{
    if (form.GroupBox4->isVisibleTo(&form))
        return form.RadioButton3;
    if (form.GroupBox9->isVisibleTo(&form))
        return form.RadioButton4;
    if (form.GroupBox2->isVisibleTo(&form))
        return form.RadioButton5;
    return nullptr;
}

// The steps every mode shares; only the new user of the line and the panels differ.
// The line is closed (and for the Modbus modes reopened) as a job of its own, so the
// mode is taken when the job in flight has ended and its outcome has been applied.
void SelectMode(TForm1& form, QRadioButton* button, Mode mode)
{
    // A close of the port that waits for the line counts as closed already.
    if (!form.PortOpen || form.PortJob) {
        form.ShowMessage(QStringLiteral("Plese Open serial port"));
        Deselect(button);
        return;
    }
    // The port box is disabled while the port is open: it names the line that is open.
    const QString port = form.ComboBox1->currentText();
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
    form.Comm1->StopComm();
    ++form.ModeJobs;
    form.LineAction(true);
    TForm1* window = &form;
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

void TForm1::RadioButton3Click()
{
    SelectMode(*this, RadioButton3, Mode::LocalRead);
}

void TForm1::RadioButton4Click()
{
    SelectMode(*this, RadioButton4, Mode::Upload);
}

void TForm1::RadioButton5Click()
{
    SelectMode(*this, RadioButton5, Mode::UserRead);
}
