/*
 * The panel turns a press of its button into a request to the station to open or close the line.
 * The answer comes back as PortOpened or PortClosed, and the button's text and the port box follow
 * those signals, not the press. NodesLoaded refills the fields from the station's settings, and
 * ShownLineSettings reads the fields back when the line is to be opened.
 */
#include "window/PortPanel.h"

#include "link/PortList.h"
#include "station/Station.h"
#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"
#include "window/PortBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PortPanel::PortPanel(Station& station, Dialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), station_(station), dialogs_(dialogs)
{
    PlacePanel(this, "portPanel", QStringLiteral("Serial Port Setting"), 368, 8, 641, 89);
    portBox = Make<PortBox>(this, "portBox", 12, 48, 110, 24);
    portBox->setEditable(true);
    // An editable box can show a name that its list lacks, such as the one set next while the list
    // is still empty; read-only keeps the operator from typing into it.
    portBox->lineEdit()->setReadOnly(true);
    SetComboText(portBox, QStringLiteral("COM2"));
    // An adapter plugged in after start-up is in the list the next time it opens.
    portBox->aboutToOpen = [this] { ListSerialPorts(); };
    baudBox = MakeChoiceCombo(this, "baudBox",
                              {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                               QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")},
                              QStringLiteral("19200"), 134, 48, 90, 24);
    dataBitsBox = MakeChoiceCombo(this, "dataBitsBox", {QStringLiteral("7"), QStringLiteral("8")}, QStringLiteral("8"),
                                  236, 48, 80, 24);
    parityBox = MakeChoiceCombo(this, "parityBox",
                                {QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")},
                                QStringLiteral("none"), 328, 48, 90, 24);
    stopBitsBox = MakeChoiceCombo(this, "stopBitsBox", {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("1"),
                                  430, 48, 80, 24);
    // These four stay disabled for good, so their values change through ShowLoadedConfig and not
    // by hand.
    for (QComboBox* fixed : {baudBox, dataBitsBox, parityBox, stopBitsBox})
        fixed->setEnabled(false);
    portLabel = MakeLabel(this, "portLabel", QStringLiteral("Serial port No."), 12, 26, 110, 18, portBox);
    baudLabel = MakeLabel(this, "baudLabel", QStringLiteral("Baud rate"), 134, 26, 90, 18, baudBox);
    dataBitsLabel = MakeLabel(this, "dataBitsLabel", QStringLiteral("Data bits"), 236, 26, 80, 18, dataBitsBox);
    parityLabel = MakeLabel(this, "parityLabel", QStringLiteral("Parity"), 328, 26, 90, 18, parityBox);
    stopBitsLabel = MakeLabel(this, "stopBitsLabel", QStringLiteral("Stop bits"), 430, 26, 80, 18, stopBitsBox);
    openPortButton = MakeButton(this, "openPortButton", QStringLiteral("Open serial port"), 520, 40, 112, 34);
    MainAction(openPortButton);

    connect(openPortButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { OpenPortClicked(); }); });
    connect(&station_, &Station::PortOpened, this, [this] { dialogs_.Guard([this] { ShowPortOpened(); }); });
    connect(&station_, &Station::PortClosed, this, [this] { dialogs_.Guard([this] { ShowPortClosed(); }); });
    connect(&station_, &Station::NodesLoaded, this, [this] { dialogs_.Guard([this] { ShowLoadedConfig(); }); });
    // The line is not opened or closed under a run.
    connect(&station_, &Station::RunStarted, this, [this] { openPortButton->setEnabled(false); });
    connect(&station_, &Station::RunEnded, this, [this] { openPortButton->setEnabled(true); });
    WatchKeys(portBox, this);
}

bool PortPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The editable box and its inner line edit are separate objects and a key event can reach
    // either, so both are matched. Returning true stops the event before the watched object sees
    // it.
    if (watched == portBox || watched == portBox->lineEdit())
        return DropsKey(*event, NoKeys);
    return QGroupBox::eventFilter(watched, event);
}

void PortPanel::ListSerialPorts()
{
    const Seams& seams = dialogs_.seams;
    QList<SerialPortEntry> ports;
    // A list with descriptions is preferred, then one of bare names, whose descriptions stay
    // empty, and the system is asked when neither function is set. Whatever the source, the list
    // is sorted before it reaches the box.
    if (seams.serialPortEntries) {
        ports = seams.serialPortEntries();
    } else if (seams.serialPorts) {
        for (const QString& name : seams.serialPorts())
            ports.append({name, QString()});
    } else {
        ports = SystemSerialPorts();
    }
    portBox->SetPorts(SortedPorts(ports));
}

void PortPanel::OpenPortClicked()
{
    // One press, one job: a press while the last one waits for the line is not taken.
    if (station_.PortJob())
        return;
    // The signal goes out before the station is asked, for a close as well as for an open, so it
    // says nothing about the outcome.
    emit OpenPressed();
    if (!station_.PortOpen()) {
        station_.OpenLine(ShownLineSettings());
        return;
    }
    station_.CloseLine();
}

LineSettings PortPanel::ShownLineSettings() const
{
    // What the fields show; only the port can be chosen.
    LineSettings settings = station_.Settings().line;
    settings.port = portBox->currentText();
    settings.baud = baudBox->currentText();
    settings.dataBits = dataBitsBox->currentText();
    settings.parity = parityBox->currentText();
    settings.stopBits = stopBitsBox->currentText();
    return settings;
}

void PortPanel::ShowPortOpened()
{
    openPortButton->setText(QStringLiteral("Close serial port"));
    // With the box disabled no other port can be picked while the line is open; PortClosed enables
    // it again.
    portBox->setEnabled(false);
}

void PortPanel::ShowPortClosed()
{
    openPortButton->setText(QStringLiteral("Open serial port"));
    portBox->setEnabled(true);
}

void PortPanel::ShowLoadedConfig()
{
    const LineSettings& line = station_.Settings().line;
    SetComboText(portBox, line.port);
    SetComboText(dataBitsBox, line.dataBits);
    SetComboText(baudBox, line.baud);
    SetComboText(stopBitsBox, line.stopBits);
    SetComboText(parityBox, line.parity);
}
