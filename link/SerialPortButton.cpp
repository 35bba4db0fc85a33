#include "app/Convert.h"
#include "app/TForm1.h"
#include "link/LineThread.h"
#include "link/PortNames.h"
#include "link/SerialPortButton.h"
#include "link/TComm.h"

RtuSettings LineSettingsOf(const TForm1& form, int portNumber)
{
    RtuSettings settings;
    settings.portNumber = portNumber;
    settings.devicePath = DevicePathOf(form.ComboBox1->currentText());
    settings.baud = StrToInt(form.ComboBox2->currentText());
    settings.parity = form.ComboBox4->currentText().left(1).toLatin1();
    settings.dataBits = StrToInt(form.ComboBox3->currentText());
    settings.stopBits = StrToInt(form.ComboBox5->currentText());
    return settings;
}

// `line` must already hold an object, as its Close is called unchecked.
LineOpened OpenSerialLine(std::unique_ptr<ModbusLine>& line, const RtuSettings& settings)
{
    // The old line is closed and released before the new one takes the device.
    line->Close();
    auto serial = std::make_unique<RtuLine>(settings);
    LineOpened opened;
    opened.ok = serial->Open(opened.reason);
    opened.error = serial->OpenError();
    // The new object takes the old one's place even when its open failed, so `line` is not left
    // empty: requests on it then report NotOpen.
    line = std::move(serial);
    return opened;
}

void TForm1::BitBtn3Click()
{
    // One press, one job: a press while the last one waits for the line is not taken.
    if (PortJob)
        return;
    BitBtn2->setEnabled(true);
    BitBtn1->setEnabled(true);
    BitBtn6->setEnabled(true);
    if (!PortOpen) {
        PortNumber = PortNumberOf(ComboBox1->currentText());
        const RtuSettings settings = LineSettingsOf(*this, PortNumber);
        const QString port = ComboBox1->currentText();
        PortJob = true;
        LineAction(true);
        Line->Post([this, settings, port](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
            const LineOpened opened = OpenSerialLine(line, settings);
            return [this, port, opened] {
                PortJob = false;
                LineAction(false);
                Guard([this, port, opened] {
                    if (!opened.ok) {
                        ShowMessage(QStringLiteral("Open the serial failure"));
                        return;
                    }
                    PortOpen = true;
                    BitBtn3->setText(QStringLiteral("Close serial port"));
                    ComboBox1->setEnabled(false);
                    // A settings write: without a config file it makes one.
                    ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("port"), port);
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
                for (QWidget* control : std::initializer_list<QWidget*>{BitBtn2, BitBtn1, BitBtn4, BitBtn6})
                    control->setEnabled(false);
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
            });
        });
}

bool TForm1::LineIdle() const
{
    return Line->Pending() == 0;
}

void TForm1::LineAction(bool begin)
{
    // Counts overlapping actions: two begins and two ends give 1, 2, 1, 0, so the cursor is set at
    // the first begin and restored at the last end. The test of `begin` keeps the step from 2 down
    // to 1 from setting it again. Each begin needs its end.
    LineActions += begin ? 1 : -1;
    if (LineActions == 1 && begin)
        setCursor(Qt::BusyCursor);
    else if (LineActions == 0)
        unsetCursor();
}
