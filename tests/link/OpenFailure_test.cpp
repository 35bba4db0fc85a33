// The words for a serial device that did not open, by the errno the library leaves.
#include "link/OpenFailure.h"

#include <QTest>
#include <cerrno>

// Compares the whole sentence OpenFailureReason makes from an errno value and a device path,
// without opening a device. Errors with the same remedy share one expected text, and each text
// starts with the path as it was given.
class OpenFailureTest : public QObject {
    Q_OBJECT
private slots:
    void reason_data();
    void reason();
};

void OpenFailureTest::reason_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString usb = QStringLiteral("/dev/ttyUSB0");
    const QString none = usb + ": no such device (is the adapter plugged in?)";
    QTest::newRow("no file") << ENOENT << usb << none;
    QTest::newRow("no device behind the node") << ENXIO << usb << none;
    QTest::newRow("no driver") << ENODEV << usb << none;
    const QString denied = usb
        + ": permission denied; add the user to the group dialout "
          "(sudo adduser $USER dialout), then log out and in again";
    // EACCES and EPERM both lead to the advice about the group.
    QTest::newRow("permission") << EACCES << usb << denied;
    QTest::newRow("not permitted") << EPERM << usb << denied;
    const QString busy = usb + ": in use by another program; close it and try again";
    QTest::newRow("lock refused") << EBUSY << usb << busy;
    // On Linux this is the same number as EAGAIN, the usual answer to a lock that another process
    // holds.
    QTest::newRow("would block") << EWOULDBLOCK << usb << busy;
    QTest::newRow("settings refused") << EINVAL << QStringLiteral("/dev/ttyS0")
                                      << "/dev/ttyS0: the device refuses the line settings (baud rate, data "
                                         "bits, parity, stop bits)";
    // A long name must come back in full, not shortened or resolved to the device behind it.
    QTest::newRow("a stable name") << ENOENT << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"
                                   << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0: no such device "
                                      "(is the adapter plugged in?)";
    // With errno 0 there is no cause to name, but the operator still gets a sentence with the
    // path.
    QTest::newRow("unknown cause") << 0 << usb << usb + ": the device did not open";
}

void OpenFailureTest::reason()
{
    QFETCH(int, error);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(OpenFailureReason(error, path), expected);
}

QTEST_APPLESS_MAIN(OpenFailureTest)
#include "OpenFailure_test.moc"
