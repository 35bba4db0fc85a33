#include "app/Convert.h"
#include "app/TForm1.h"
#include "app/StationError.h"
#include "link/OpenFailure.h"
#include "link/PortNames.h"
#include "link/SerialPortButton.h"
#include "link/TComm.h"
#include "link/mbrtu.h"

#include <cerrno>

namespace {

// The line settings shown in "Serial Port Setting", converted in the order they are read.
struct LineSettings {
    int baud;
    QByteArray parity;
    int dataBits;
    int stopBits;
};

LineSettings ReadLineSettings(const TForm1& form)
{
    LineSettings settings;
    settings.baud = StrToInt(form.ComboBox2->currentText());
    settings.parity = form.ComboBox4->currentText().left(1).toLatin1();
    settings.dataBits = StrToInt(form.ComboBox3->currentText());
    settings.stopBits = StrToInt(form.ComboBox5->currentText());
    return settings;
}

} // namespace

int OpenLibraryPort(const TForm1& form, int portNumber)
{
    const LineSettings settings = ReadLineSettings(form);
    mbrtuSetPortPath(portNumber, DevicePathOf(form.ComboBox1->currentText()).toStdString());
    return mbrtuComOpen(portNumber, settings.baud, settings.dataBits, settings.parity.constData(), settings.stopBits);
}

void TForm1::BitBtn3Click()
{
    BitBtn2->setEnabled(true);
    BitBtn1->setEnabled(true);
    BitBtn6->setEnabled(true);
    if (!PortOpen) {
        PortNumber = PortNumberOf(ComboBox1->currentText());
        if (OpenLibraryPort(*this, PortNumber) == 1) {
            PortOpen = true;
            BitBtn3->setText(QStringLiteral("Close serial port"));
            ComboBox1->setEnabled(false);
            // A pause of 8 ms between a reply and the next request.
            mbrtuSetDelay(8);
            // A settings write: without a config file it makes one.
            try {
                ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("port"), ComboBox1->currentText());
            } catch (const StationError& error) {
                throw StationError(error.Message(),
                                   error.Reason()
                                       + QStringLiteral("; the serial port %1 is open, but its name is not stored")
                                             .arg(ComboBox1->currentText()));
            }
        } else {
            const int why = errno;
            ShowMessage(QStringLiteral("Open the serial failure"));
            LogReason(OpenFailureReason(why, DevicePathOf(ComboBox1->currentText())));
        }
        return;
    }

    // Start keeps this button disabled during a run; should the close still meet one,
    // the run ends as by Stop, so that no tick reads a closed line.
    if (Running)
        EndRun();
    for (QWidget* control : std::initializer_list<QWidget*>{BitBtn2, BitBtn1, BitBtn4, BitBtn6})
        control->setEnabled(false);
    mbrtuComClose(PortNumber);
    Comm1->StopComm();
    PortOpen = false;
    Running = false;
    BitBtn3->setText(QStringLiteral("Open serial port"));
    ComboBox1->setEnabled(true);
    DisconnectServer();
    GroupBox9->setVisible(false);
    GroupBox4->setVisible(false);
    GroupBox2->setVisible(false);
    for (QRadioButton* mode : {RadioButton3, RadioButton4, RadioButton5})
        Deselect(mode);
}
