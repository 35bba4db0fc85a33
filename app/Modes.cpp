#include "app/TForm1.h"
#include "link/PortNames.h"
#include "link/SerialPortButton.h"
#include "link/TComm.h"
#include "link/mbrtu.h"
#include "polling/TRichEdit.h"

namespace {

enum class Mode { LocalRead, Upload, UserRead };

// The steps every mode shares; only the new user of the line and the panels differ.
void SelectMode(TForm1& form, QRadioButton* button, Mode mode)
{
    if (!form.PortOpen) {
        form.ShowMessage(QStringLiteral("Plese Open serial port"));
        Deselect(button);
        return;
    }
    form.PortNumber = PortNumberOf(form.ComboBox1->currentText());
    mbrtuComClose(form.PortNumber);
    form.Comm1->StopComm();

    if (mode == Mode::Upload) {
        // The devices push their frames at 19200 8N1, whatever the line settings shown.
        form.Comm1->BaudRate = 19200;
        form.Comm1->Parity = QSerialPort::NoParity;
        form.Comm1->ByteSize = QSerialPort::Data8;
        form.Comm1->StopBits = QSerialPort::OneStop;
        form.Comm1->CommName = form.ComboBox1->currentText();
        form.Comm1->StartComm();
    } else {
        // A failed reopening shows only in the reads that follow.
        OpenLibraryPort(form, form.PortNumber);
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
