// The port box: the list with descriptions and stable names, read again at each opening,
// as wide as its longest entry, and just the port name in the box and in the file.
#include "link/PortList.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"
#include "window/PortBox.h"

#include <QAbstractItemView>
#include <QFile>
#include <QTest>

namespace {

const QString ById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

QStringList ListTexts(const PortBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.ListText(i);
    return texts;
}

// Chooses item `index` as the operator does: opens the list and clicks the entry.
void Choose(PortBox& box, int index)
{
    box.showPopup();
    QAbstractItemView* view = box.view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
}

} // namespace

class PortBoxTest : public QObject {
    Q_OBJECT
private slots:
    void listed_data();
    void listed();
    void listShowsDescriptions();
    void listIsReadAgainWhenOpened();
    void stableNameIsStored();
};

void PortBoxTest::listed_data()
{
    QTest::addColumn<QList<SystemPort>>("ports");
    QTest::addColumn<QList<StableLink>>("links");
    QTest::addColumn<QList<SerialPortEntry>>("entries");
    const SystemPort s0{"ttyS0", "/dev/ttyS0", ""};
    const SystemPort usb0{"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART"};
    const SystemPort acm0{"ttyACM0", "/dev/ttyACM0", ""};
    QTest::newRow("none") << QList<SystemPort>{} << QList<StableLink>{} << QList<SerialPortEntry>{};
    QTest::newRow("without descriptions") << QList<SystemPort>{s0, {"ttyS1", "/dev/ttyS1", ""}} << QList<StableLink>{}
                                          << QList<SerialPortEntry>{{"ttyS0", ""}, {"ttyS1", ""}};
    QTest::newRow("adapter with its stable name")
        << QList<SystemPort>{usb0, s0} << QList<StableLink>{{ById, "/dev/ttyUSB0"}}
        << QList<SerialPortEntry>{{ById, "ttyUSB0, FT232R USB UART"}, {"ttyS0", ""}, {"ttyUSB0", "FT232R USB UART"}};
    QTest::newRow("stable name of a port without description")
        << QList<SystemPort>{acm0} << QList<StableLink>{{"/dev/serial/by-id/usb-Arduino-if00", "/dev/ttyACM0"}}
        << QList<SerialPortEntry>{{"/dev/serial/by-id/usb-Arduino-if00", "ttyACM0"}, {"ttyACM0", ""}};
    QTest::newRow("link to a device not listed")
        << QList<SystemPort>{s0} << QList<StableLink>{{ById, "/dev/ttyUSB3"}} << QList<SerialPortEntry>{{"ttyS0", ""}};
    QTest::newRow("case-independent order")
        << QList<SystemPort>{{"ttyUSB1", "/dev/ttyUSB1", ""}, {"COM10", "", ""}, {"com2", "", ""}}
        << QList<StableLink>{} << QList<SerialPortEntry>{{"COM10", ""}, {"com2", ""}, {"ttyUSB1", ""}};
}

void PortBoxTest::listed()
{
    QFETCH(QList<SystemPort>, ports);
    QFETCH(QList<StableLink>, links);
    QFETCH(QList<SerialPortEntry>, entries);
    QCOMPARE(ListedPorts(ports, links), entries);
}

void PortBoxTest::listShowsDescriptions()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    form.dialogs.seams.serialPortEntries = [] {
        return QList<SerialPortEntry>{
            {"ttyUSB0", "FT232R USB UART"}, {"ttyS0", ""}, {ById, "ttyUSB0, FT232R USB UART"}};
    };
    auto* box = qobject_cast<PortBox*>(form.portPanel->portBox);
    QVERIFY(box);
    const QRect place = box->geometry();
    box->showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(box->view()->window()));
    QCOMPARE(Items(*box), (QStringList{ById, "ttyS0", "ttyUSB0"}));
    QCOMPARE(ListTexts(*box),
             (QStringList{ById + " \u2014 ttyUSB0, FT232R USB UART", "ttyS0", "ttyUSB0 \u2014 FT232R USB UART"}));
    // The list is as wide as its longest entry; the box keeps its size.
    const int longest = box->view()->fontMetrics().horizontalAdvance(box->ListText(0));
    QVERIFY2(box->view()->window()->width() >= longest,
             qPrintable(QStringLiteral("%1 < %2").arg(box->view()->window()->width()).arg(longest)));
    QVERIFY(box->view()->width() >= longest);
    QCOMPARE(box->geometry(), place);
    QCOMPARE(box->currentText(), QStringLiteral("COM3"));
    box->hidePopup();

    // Choosing an entry puts just its name into the box; the tooltip holds all of it.
    Choose(*box, 2);
    QCOMPARE(box->currentText(), QStringLiteral("ttyUSB0"));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("ttyUSB0"));
    Choose(*box, 0);
    QCOMPARE(box->currentText(), ById);
    QCOMPARE(box->toolTip(), ById);
    QCOMPARE(box->geometry(), place);
}

void PortBoxTest::listIsReadAgainWhenOpened()
{
    StationFixture station;
    station.serialPorts = {"ttyS0"};
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    auto* box = qobject_cast<PortBox*>(form.portPanel->portBox);
    QCOMPARE(Items(*box), QStringList{"ttyS0"});
    // An adapter is plugged in after start-up.
    station.serialPorts = {"ttyS0", "ttyUSB0"};
    QCOMPARE(Items(*box), QStringList{"ttyS0"});
    box->showPopup();
    QCOMPARE(Items(*box), (QStringList{"ttyS0", "ttyUSB0"}));
    // Reading the list again leaves the name shown alone.
    QCOMPARE(box->currentText(), QStringLiteral("COM3"));
    QCOMPARE(box->toolTip(), QStringLiteral("COM3"));
    box->hidePopup();
    // And it is unplugged again.
    station.serialPorts = {"ttyS0"};
    box->showPopup();
    QCOMPARE(Items(*box), QStringList{"ttyS0"});
    box->hidePopup();
}

// A stable name chosen from the list is the name opened and stored.
void PortBoxTest::stableNameIsStored()
{
    SlaveSim sim("holding 0 = 42\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    // The stable name: a link to the device, as udev makes them.
    const QString link = sim.Folder() + "/by-id/usb-Station_Sim_0001-if00-port1";
    QVERIFY(QDir().mkpath(sim.Folder() + "/by-id"));
    QVERIFY(QFile::link(sim.DevicePath(), link));
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    form.dialogs.seams.serialPortEntries = [&] { return QList<SerialPortEntry>{{link, "ttySIM"}, {"ttyS0", ""}}; };
    auto* box = qobject_cast<PortBox*>(form.portPanel->portBox);
    Choose(*box, 0);
    QCOMPARE(box->currentText(), link);
    form.portPanel->openPortButton->click();
    QVERIFY(WaitForLine(form));
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.station.PortOpen());
    QCOMPARE(ReadThroughLine(form, 1, 0), 42);
    QVERIFY(station.ReadConfig().contains("\nport=" + link.toUtf8() + "\n"));
}

QTEST_MAIN(PortBoxTest)
#include "PortBox_test.moc"
