/*
 * Brings a station into polling step by step: config written, form started, port opened, mode
 * button clicked; a failed check ends the sequence.
 */
#include "tests/support/LocalRead.h"

#include <QTest>

// The window closes and releases its line when it goes.
LocalRead::~LocalRead() = default;

bool LocalRead::Start(const QByteArray& nodes)
{
    if (!sim.IsReady()) {
        qWarning("simulator: %s", qPrintable(sim.Error()));
        return false;
    }
    // A simulator started with --tcp is watched as a network device.
    const QString port = sim.TcpPort().isEmpty() ? sim.DevicePath() : sim.TcpPort();
    station.WriteConfig("[form]\ncaption=Polling\nport=" + port.toUtf8()
                        + "\ndata_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n" + nodes);
    form = &station.Start();
    // The seams read the members at each call, so a test moves the clock by assigning date or
    // time.
    form->dialogs.seams.date = [this] { return date; };
    form->dialogs.seams.time = [this] { return time; };
    form->portPanel->openPortButton->click();
    if (!WaitForLine(*form) || !form->station.PortOpen())
        return false;
    // Aimed near the left edge, since a click without a point goes to the widget's centre.
    QTest::mouseClick(form->modePanel->localReadButton, Qt::LeftButton, {},
                      QPoint(8, form->modePanel->localReadButton->height() / 2));
    return WaitForLine(*form) && form->modePanel->localReadButton->isChecked() && form->runPanel->isVisible();
}

QByteArray NodeSection(const QByteArray& section, const QByteArray& name, const QByteArray& keys)
{
    // The closing newline lets sections be joined by plain concatenation.
    return "[" + section + "]\nrun_read_flag=1\nnode_name=" + name + "\n" + keys + "\n";
}
